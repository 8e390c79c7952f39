#pragma once
// Our stand-in for an OpenAI-compatible AI service: plain HTTP on 127.0.0.1 (the configuration
// allows http only for loopback), base URL "http://127.0.0.1:<port>/v1", a working default for
// each route the worker uses, a scriptable queue of replies per route that takes precedence, and
// a log of every request.
//
//   FakeAiService service;
//   service.set_words({{"halo", 9.2, 9.5}, {"dunia", 9.6, 10.0}});
//   service.set_chat_clips(Json::array({{{"start", 9}, {"end", 13}, {"title", "Judul"}, ...}}));
//   service.queue("/chat/completions", {.status = 503});  // the next chat request fails once
//
// Default behaviour (when a route's queue is empty):
//   GET  /v1/models                {"data":[{"id":...}]} of set_models (default whisper-1, gpt-4o-mini, tts-1)
//   POST /v1/audio/transcriptions  verbose_json of set_words (text, segments, words); 400 without a file
//   POST /v1/chat/completions      a completion whose content is {"clips": set_chat_clips}; for a
//                                  subtitle translation ({"target_language","cues"} as the last
//                                  message) {"translations"} with each text as "[<language>] <text>"
//   POST /v1/audio/speech          a 1 s WAV tone
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "support/loopback_server.hpp"

namespace tarvoni::test {

struct FakeAiReply {
  int status = 200;
  std::string body;  // for a chat route with status 200 and an empty body: the default answer
  std::string content_type = "application/json";
  std::chrono::milliseconds delay{0};
};

struct FakeAiRequest {
  std::string method;
  std::string path;  // below the base, e.g. "/chat/completions"
  std::string authorization;
  std::string content_type;
  std::string body;                           // the request body (multipart: empty; see the fields)
  std::map<std::string, std::string> fields;  // multipart text fields (the last of a name)
  std::string file_name;                      // multipart file, when one came
  std::string file_type;
  std::size_t file_size = 0;
  std::string file_head;  // its first 64 bytes
};

struct FakeWord {
  std::string word;
  double start = 0;
  double end = 0;
};

class FakeAiService {
 public:
  FakeAiService();
  ~FakeAiService();
  FakeAiService(const FakeAiService&) = delete;
  FakeAiService& operator=(const FakeAiService&) = delete;

  std::string base_url() const;  // "http://127.0.0.1:<port>/v1"

  // The next requests to `path` (below the base) get these replies, in order.
  void queue(const std::string& path, FakeAiReply reply);
  void set_models(std::vector<std::string> models);
  void set_words(std::vector<FakeWord> words);
  void set_chat_clips(Json clips);

  // For a service in a process of its own (end-to-end tests): requests under "/__fake/" script it
  // and read its log instead of reaching the routes (they are not logged):
  //   POST /__fake/queue     {"path","status","body" (text or JSON),"content_type","delay_ms"}
  //   POST /__fake/words     [{"word","start","end"}]
  //   POST /__fake/chat      the clips array
  //   GET  /__fake/requests  [{"method","path","authorization","content_type","body","fields",
  //                            "file_name","file_type","file_size"}]
  void enable_control_routes();

  std::vector<FakeAiRequest> requests() const;
  std::vector<FakeAiRequest> requests_to(const std::string& path) const;
  static Json request_json(const FakeAiRequest& request);

 private:
  void handle(const std::string& path, const httplib::Request& request, httplib::Response& response);

  LoopbackServer server_;
  mutable std::mutex mutex_;
  std::map<std::string, std::deque<FakeAiReply>> queues_;
  std::vector<std::string> models_ = {"whisper-1", "gpt-4o-mini", "tts-1"};
  std::vector<FakeWord> words_;
  Json chat_clips_ = Json::array();
  std::vector<FakeAiRequest> log_;
};

// A short PCM WAV (16 kHz mono) of a tone.
std::string fake_wav(double seconds);

}  // namespace tarvoni::test
