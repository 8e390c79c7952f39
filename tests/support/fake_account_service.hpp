#pragma once
// Our stand-in for the account service: HTTPS on 127.0.0.1 with a generated certificate, a
// working default behaviour for every route the program uses, a scriptable queue of replies per
// route that takes precedence over the default, and a log of every request.
//
//   FakeAccountService service;
//   environment.set("TARVONI_ACCOUNT_SERVICE_URL", service.issuer());
//   environment.set("TARVONI_ACCOUNT_SERVICE_CA_FILE", service.certificate());
//   service.queue("GET", "/zedodavivir/me", {.status = 503});   // the next read fails once
//
// Default behaviour (when a route's queue is empty):
//   GET  /authorize                   checks the sign-in parameters, keeps the PKCE challenge and
//                                     redirects (302) to redirect_uri with a code and the state
//   POST /token                       authorization_code (verifies code, redirect_uri and the
//                                     verifier against the challenge) or refresh_token; answers
//                                     a new token pair, or 400/401 {"error":"invalid_grant"}
//   POST /revoke                      forgets the token, 200 {}
//   GET  /zedodavivir/me              the account for a valid bearer token, else 401
//   .../social/<p>/status, connect …  small JSON replies for a valid bearer token
//   social publish (chunked and storage routes) and TikTok publish: jobs kept in memory;
//   chunks are checked against the job's position; uploads are hashed, not kept.
//   YouTube publishing: publish/init opens a session of the fake YouTube upload endpoint on this
//   same server (support/fake_youtube_upload.hpp) and answers {upload_url, upload_token, job_id,
//   channel_id}; confirm, fail and uncertain answer {}; schedule answers
//   {channel_id, latest_publish_at: null, truncated: false}.
// Request bodies are logged up to 64 KiB (body_size and body_sha256 always).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "core/json.hpp"
#include "support/fake_youtube_upload.hpp"

namespace tarvoni::test {

struct FakeReply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds delay{0};

  static FakeReply json(int status, const Json& value) { return FakeReply{status, value.dump()}; }
};

struct FakeRequest {
  std::string method;
  std::string path;    // without the query
  std::string target;  // path and query as sent
  httplib::Headers headers;
  httplib::Params params;  // decoded query parameters
  std::string body;        // at most the first 64 KiB
  std::uint64_t body_size = 0;
  std::string body_sha256;

  std::string header(const std::string& name) const;
  // Form fields of an application/x-www-form-urlencoded body.
  std::map<std::string, std::string> form() const;
};

class FakeAccountService {
 public:
  FakeAccountService();
  ~FakeAccountService();
  FakeAccountService(const FakeAccountService&) = delete;
  FakeAccountService& operator=(const FakeAccountService&) = delete;

  // "https://127.0.0.1:<port>"
  std::string issuer() const;
  int port() const { return port_; }
  const std::filesystem::path& certificate() const { return certificate_; }

  // The next requests of `method` to exactly `path` (no query) get these replies, in order.
  void queue(const std::string& method, const std::string& path, FakeReply reply);
  void queue_json(const std::string& method, const std::string& path, int status, const Json& body);

  // Tokens the default routes accept: a session the test stored itself.
  void add_session(const std::string& access_token, const std::string& refresh_token);
  // The account that GET /zedodavivir/me answers (default: id "user-1", email "user@example.com").
  void set_account(Json account);
  // The access token lifetime handed out by /token (default 3600 s); same refresh token back
  // (instead of a new one) when `rotate` is false.
  void set_token_lifetime(std::uint64_t seconds, bool rotate = true);

  // For a service in a process of its own (end-to-end tests, benchmark): requests under "/__fake/"
  // script it and read its log instead of reaching the routes:
  //   POST /__fake/queue    {"method","path","status","body" (text or JSON),"content_type","delay_ms"}
  //   POST /__fake/session  {"access_token","refresh_token"}
  //   GET  /__fake/requests [{"method","path","target","headers":{...},"body","body_size","body_sha256"}]
  //   POST /__fake/youtube  scripts the fake YouTube (FakeYouTubeUploads::script)
  // They are not logged.
  void enable_control_routes();

  // Members merged into every default reply that opens a social publish job, e.g.
  // {"chunk_size": 1000}, {"transport": "r2"} or {"bytes_uploaded": 500} (the job then holds
  // that many bytes).
  void set_publish_init(Json members);

  // Members merged into every default YouTube publish/init reply, e.g. {"job_id": null}.
  void set_youtube_init(Json members);
  FakeYouTubeUploads& youtube() { return *youtube_; }

  std::vector<FakeRequest> requests() const;
  std::vector<FakeRequest> requests_to(const std::string& method, const std::string& path) const;
  std::size_t count(const std::string& method, const std::string& path) const;
  void clear_requests();

  // Bytes the service holds for a publish job (chunked route) / for a storage or TikTok upload.
  std::uint64_t job_position(const std::string& job_id) const;
  std::string upload_sha256(const std::string& upload_path) const;

 private:
  struct State;
  void handle(const httplib::Request& request, httplib::Response& response, const std::string& body,
              std::uint64_t body_size, const std::string& body_sha256, const std::string* whole_body = nullptr);

  std::filesystem::path folder_;
  std::filesystem::path certificate_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
  bool control_ = false;
  std::unique_ptr<State> state_;
  std::unique_ptr<FakeYouTubeUploads> youtube_ = std::make_unique<FakeYouTubeUploads>();
};

}  // namespace tarvoni::test
