#pragma once
// A real HTTP or HTTPS server on 127.0.0.1 for tests. It listens on a free port in a background
// thread from construction until destruction, answers with the handlers a test registers (also
// while it runs) and records every request it receives.
//
//   LoopbackServer server;
//   server.on("GET", "/items/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
//     res.set_content(R"({"id":)" + req.matches[1].str() + "}", "application/json");
//   });
//   auto response = http_send({.url = server.url("/items/7")});
//
// For HTTPS the server makes a self-signed certificate for 127.0.0.1 and localhost at start;
// pass certificate() as the client's CA file to trust it.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <httplib.h>

namespace tarvoni::test {

struct RecordedRequest {
  std::string method;
  std::string path;          // decoded path without the query
  std::string target;        // path and query as sent
  httplib::Headers headers;  // names compared without regard to case
  httplib::Params params;    // decoded query parameters
  std::string body;

  std::string header(const std::string& name) const;  // first value, or empty
};

// A self-signed certificate and its private key, PEM files in `folder`.
struct TestCertificate {
  std::filesystem::path certificate;
  std::filesystem::path private_key;
};
// Certificate for subjectAltName IP:127.0.0.1 and DNS:localhost, valid from an hour ago for a day.
TestCertificate make_self_signed_certificate(const std::filesystem::path& folder);

// A port on 127.0.0.1 on which nothing listens (bound once, then released).
int unused_loopback_port();

class LoopbackServer {
 public:
  enum class Scheme { Http, Https };
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  explicit LoopbackServer(Scheme scheme = Scheme::Http);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Answers requests of `method` whose whole path matches the regular expression `path_pattern`
  // (groups in req.matches). The first registered match wins; nothing matching gives 404.
  void on(std::string method, std::string path_pattern, Handler handler);

  int port() const { return port_; }
  // "http://127.0.0.1:<port><path>" (https for an HTTPS server).
  std::string url(std::string_view path = "/") const;
  // The CA file a client needs to trust this HTTPS server (empty path for plain HTTP).
  const std::filesystem::path& certificate() const { return certificate_.certificate; }

  std::vector<RecordedRequest> requests() const;
  std::size_t request_count() const;
  RecordedRequest last_request() const;  // the empty record when none came

  // For slow handlers: waits up to `limit`, returning early (false) when the server is stopping,
  // so a test never waits for a handler it has stopped caring about.
  bool wait_unless_stopping(std::chrono::milliseconds limit);

 private:
  struct Route {
    std::string method;
    std::regex pattern;
    Handler handler;
  };
  void dispatch(const httplib::Request& request, httplib::Response& response);

  Scheme scheme_;
  std::filesystem::path folder_;
  TestCertificate certificate_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable stopping_changed_;
  bool stopping_ = false;
  std::vector<Route> routes_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace tarvoni::test
