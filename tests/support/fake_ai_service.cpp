/*
 * Answers HTTP requests under /v1 with either a scripted reply or a canned default. The
 * constructor routes them into handle(), which logs the request, takes the next scripted reply for
 * its path and copies the settings, in one locked step, then builds the answer from those copies
 * without the lock. The setters, queue() and the log readers share that mutex, so a test thread
 * can call them while the server is answering. The optional control routes call the same members
 * over HTTP. The helpers at the top build the chat, translation and WAV bodies.
 */
#include "support/fake_ai_service.hpp"

#include <cmath>
#include <cstdint>
#include <optional>

namespace tarvoni::test {

namespace {

constexpr std::string_view kBase = "/v1";

// Least significant byte first, as WAV needs: 16000 (0x3E80) in 4 bytes becomes 80 3E 00 00.
void put_le(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The content goes in as dumped text, not as a nested object, because a chat message carries a
// string. The client therefore parses twice: the completion, then its content.
Json chat_completion(const Json& content) {
  return Json{{"id", "chatcmpl-fake"},
              {"object", "chat.completion"},
              {"model", "gpt-4o-mini"},
              {"choices", Json::array({Json{{"index", 0},
                                            {"finish_reason", "stop"},
                                            {"message", {{"role", "assistant"}, {"content", content.dump()}}}}})}};
}

// A translation request's last message is {"target_language","cues":[{"id","text"}]}: each cue
// comes back as "[<language>] <text>".
std::optional<Json> translation_answer(const std::string& body) {
  // With exceptions off, malformed text gives a discarded value that fails is_object(), so an
  // unparsable body counts as "not a translation" instead of throwing inside the handler.
  const Json request = Json::parse(body, nullptr, false);
  if (!request.is_object() || !request.contains("messages") || !request["messages"].is_array() ||
      request["messages"].empty())
    return std::nullopt;
  const Json& last = request["messages"].back();
  if (!last.is_object() || !last.contains("content") || !last["content"].is_string()) return std::nullopt;
  const Json asked = Json::parse(last["content"].get<std::string>(), nullptr, false);
  if (!asked.is_object() || !asked.contains("cues") || !asked["cues"].is_array()) return std::nullopt;
  // With "en", the cue {"id":3,"text":"halo"} becomes {"id":3,"translation":"[en] halo"}. A cue
  // without an id keeps a null one, and entries that are not objects are dropped, so the answer
  // can be shorter than the request.
  const std::string language = asked.value("target_language", std::string("?"));
  Json translations = Json::array();
  for (const auto& cue : asked["cues"])
    if (cue.is_object())
      translations.push_back(Json{{"id", cue.value("id", Json())},
                                  {"translation", "[" + language + "] " + cue.value("text", std::string())}});
  return Json{{"translations", translations}};
}

}  // namespace

// One second gives 16000 samples, 32000 data bytes and, with the 44-byte header, 32044 bytes in
// all. The length must not be negative, and the data size has to fit the 32-bit size fields.
std::string fake_wav(double seconds) {
  const std::uint32_t rate = 16000;
  const auto samples = static_cast<std::uint32_t>(seconds * rate);
  std::string data;
  // The sine is cast to a signed 16-bit value first and then to unsigned, which keeps the two's
  // complement bits: -8000 becomes 0xE0C0, written as C0 E0. Casting a negative double straight to
  // unsigned would be undefined.
  for (std::uint32_t i = 0; i < samples; ++i)
    put_le(data, static_cast<std::uint16_t>(static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440 * i / rate))), 2);
  std::string wav = "RIFF";
  // The RIFF size leaves out the 8 bytes up to and including itself: 4 for "WAVE", 24 for the fmt
  // chunk and 8 for the data chunk's header make 36, plus the samples.
  put_le(wav, 36 + static_cast<std::uint32_t>(data.size()), 4);
  wav += "WAVEfmt ";
  put_le(wav, 16, 4);
  put_le(wav, 1, 2);  // PCM
  put_le(wav, 1, 2);  // mono
  put_le(wav, rate, 4);
  put_le(wav, rate * 2, 4);  // byte rate
  // Bytes per sample frame: one channel of 2 bytes. It has to agree with the byte rate above and
  // the 16 bits per sample below.
  put_le(wav, 2, 2);
  put_le(wav, 16, 2);
  wav += "data";
  put_le(wav, static_cast<std::uint32_t>(data.size()), 4);
  return wav + data;
}

// The captured part gets its slash back, so /v1/chat/completions reaches handle() as
// "/chat/completions", the same form that queue() and requests_to() use as their key.
FakeAiService::FakeAiService() {
  server_.on("GET", "/v1/(.*)",
             [this](const httplib::Request& q, httplib::Response& r) { handle("/" + q.matches[1].str(), q, r); });
  server_.on("POST", "/v1/(.*)",
             [this](const httplib::Request& q, httplib::Response& r) { handle("/" + q.matches[1].str(), q, r); });
}

FakeAiService::~FakeAiService() = default;

std::string FakeAiService::base_url() const { return server_.url(kBase); }

// The key is the path alone, so a GET and a POST to the same path draw from one queue.
void FakeAiService::queue(const std::string& path, FakeAiReply reply) {
  std::lock_guard lock(mutex_);
  queues_[path].push_back(std::move(reply));
}

void FakeAiService::set_models(std::vector<std::string> models) {
  std::lock_guard lock(mutex_);
  models_ = std::move(models);
}

void FakeAiService::set_words(std::vector<FakeWord> words) {
  std::lock_guard lock(mutex_);
  words_ = std::move(words);
}

void FakeAiService::set_chat_clips(Json clips) {
  std::lock_guard lock(mutex_);
  chat_clips_ = std::move(clips);
}

std::vector<FakeAiRequest> FakeAiService::requests() const {
  std::lock_guard lock(mutex_);
  return log_;
}

// Filters the copy that requests() returns, so moving entries out leaves the log intact. Don't
// lock mutex_ here: requests() takes it, and it is not recursive.
std::vector<FakeAiRequest> FakeAiService::requests_to(const std::string& path) const {
  std::vector<FakeAiRequest> found;
  for (auto& request : requests())
    if (request.path == path) found.push_back(std::move(request));
  return found;
}

Json FakeAiService::request_json(const FakeAiRequest& request) {
  return Json{{"method", request.method},
              {"path", request.path},
              {"authorization", request.authorization},
              {"content_type", request.content_type},
              {"body", request.body},
              {"fields", request.fields},
              {"file_name", request.file_name},
              {"file_type", request.file_type},
              {"file_size", request.file_size}};
}

// These paths lie outside /v1/, so they never pass through handle(); that is what keeps them out
// of the log and away from the scripted queues.
void FakeAiService::enable_control_routes() {
  auto answer = [](httplib::Response& response, const Json& value) {
    response.set_content(value.dump(), "application/json");
  };
  server_.on("POST", "/__fake/queue", [this, answer](const httplib::Request& q, httplib::Response& r) {
    const Json spec = Json::parse(q.body, nullptr, false);
    if (!spec.is_object()) {
      r.status = 400;
      return;
    }
    FakeAiReply reply;
    reply.status = spec.value("status", 200);
    // Text is sent as it stands and other JSON is dumped, so {"a":1} goes out as that object's
    // text. Without "body" the reply stays empty, which for /chat/completions with status 200
    // selects the default answer: a path and "delay_ms":500 are enough to slow that answer down.
    if (spec.contains("body"))
      reply.body = spec["body"].is_string() ? spec["body"].get<std::string>() : spec["body"].dump();
    reply.content_type = spec.value("content_type", "application/json");
    reply.delay = std::chrono::milliseconds(spec.value("delay_ms", 0));
    queue(spec.value("path", ""), std::move(reply));
    answer(r, Json::object());
  });
  server_.on("POST", "/__fake/words", [this, answer](const httplib::Request& q, httplib::Response& r) {
    const Json list = Json::parse(q.body, nullptr, false);
    std::vector<FakeWord> words;
    // A body that is not an array leaves the list empty, and that empty list then replaces the
    // current words.
    if (list.is_array())
      for (const auto& w : list) words.push_back({w.value("word", ""), w.value("start", 0.0), w.value("end", 0.0)});
    set_words(std::move(words));
    answer(r, Json::object());
  });
  server_.on("POST", "/__fake/chat", [this, answer](const httplib::Request& q, httplib::Response& r) {
    set_chat_clips(Json::parse(q.body, nullptr, false));
    answer(r, Json::object());
  });
  server_.on("GET", "/__fake/requests", [this, answer](const httplib::Request&, httplib::Response& r) {
    Json list = Json::array();
    for (const auto& request : requests()) list.push_back(request_json(request));
    answer(r, list);
  });
}

void FakeAiService::handle(const std::string& path, const httplib::Request& request, httplib::Response& response) {
  FakeAiRequest logged;
  logged.method = request.method;
  logged.path = path;
  logged.authorization = request.get_header_value("Authorization");
  logged.content_type = request.get_header_value("Content-Type");
  logged.body = request.body;
  // A part with a file name is the upload, the others are text fields. With several uploads the
  // last one visited is logged; its size is the full one although just the head is kept.
  for (const auto& [name, part] : request.files) {
    if (part.filename.empty()) {
      logged.fields[name] = part.content;
    } else {
      logged.file_name = part.filename;
      logged.file_type = part.content_type;
      logged.file_size = part.content.size();
      logged.file_head = part.content.substr(0, 64);
    }
  }
  std::optional<FakeAiReply> scripted;
  std::vector<std::string> models;
  std::vector<FakeWord> words;
  Json clips;
  {
    // Logging and popping happen under one lock, so concurrent requests can't take the same
    // scripted reply. The request is logged before any delay, so a test can see it while its
    // answer is still held back.
    std::lock_guard lock(mutex_);
    log_.push_back(logged);
    if (auto queued = queues_.find(path); queued != queues_.end() && !queued->second.empty()) {
      scripted = std::move(queued->second.front());
      queued->second.pop_front();
    }
    models = models_;
    words = words_;
    clips = chat_clips_;
  }
  // Waits after the lock is released; otherwise a delayed reply would block the other requests,
  // queue() and requests() for its whole length.
  if (scripted && scripted->delay.count() > 0) server_.wait_unless_stopping(scripted->delay);
  // A scripted chat reply with status 200 and no body falls through to the default after its
  // delay. A 503 with no body does not: it is sent as an empty 503.
  if (scripted && !(path == "/chat/completions" && scripted->status == 200 && scripted->body.empty())) {
    response.status = scripted->status;
    response.set_content(scripted->body, scripted->content_type.c_str());
    return;
  }
  if (request.method == "GET" && path == "/models") {
    Json data = Json::array();
    for (const auto& id : models) data.push_back(Json{{"id", id}, {"object", "model"}});
    response.set_content(Json{{"object", "list"}, {"data", data}}.dump(), "application/json");
  } else if (request.method == "POST" && path == "/audio/transcriptions") {
    // An upload of zero bytes is refused just like a missing one, since both leave the size at 0.
    if (logged.file_size == 0) {
      response.status = 400;
      response.set_content(R"({"error":{"message":"file is required"}})", "application/json");
      return;
    }
    Json word_list = Json::array();
    std::string text;
    for (const auto& w : words) {
      word_list.push_back(Json{{"word", w.word}, {"start", w.start}, {"end", w.end}});
      text += (text.empty() ? "" : " ") + w.word;
    }
    Json segments = Json::array();
    // One segment spans all words: halo 9.2-9.5 and dunia 9.6-10.0 give "halo dunia" from 9.2 to
    // 10.0. Without words there is no segment, as front() and back() need an element.
    if (!words.empty())
      segments.push_back(Json{{"id", 0}, {"start", words.front().start}, {"end", words.back().end}, {"text", text}});
    response.set_content(
        Json{{"task", "transcribe"}, {"text", text}, {"segments", segments}, {"words", word_list}}.dump(),
        "application/json");
  } else if (request.method == "POST" && path == "/chat/completions") {
    // The request's shape decides: a last message holding a cues array gets translations, anything
    // else, even an unparsable body, gets the clips.
    const auto translated = translation_answer(request.body);
    response.set_content(chat_completion(translated ? *translated : Json{{"clips", clips}}).dump(), "application/json");
  } else if (request.method == "POST" && path == "/audio/speech") {
    response.set_content(fake_wav(1.0), "audio/wav");
  } else {
    response.status = 404;
    response.set_content(R"({"error":{"message":"unknown route"}})", "application/json");
  }
}

}  // namespace tarvoni::test
