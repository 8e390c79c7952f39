/*
 * Runs http_send against real servers on the loopback interface, over plain HTTP and TLS. A test
 * registers handlers, sends a request, and checks the returned value and often also what the
 * server recorded. The result holds either a response or an error text: an HTTP status such as 404
 * or 500 is still a response, while a refused connection, a timeout, an oversized body, an abort
 * or a certificate problem is an error. The response may therefore be read only after the result
 * tested true, which is why ASSERT_TRUE comes before each first access.
 */
#include "core/http_client.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/utf8.hpp"
#include "support/loopback_server.hpp"
#include "support/slowness.hpp"

namespace tarvoni {
namespace {

using test::LoopbackServer;

// Sends the request's method and type back as headers and its body as the body, so a test can see
// in the response what arrived at the server.
void echo(const httplib::Request& req, httplib::Response& res) {
  res.set_header("X-Echo-Method", req.method);
  res.set_header("X-Echo-Type", req.get_header_value("Content-Type"));
  res.set_content(req.body, "text/plain");
}

TEST(HttpClient, SendsMethodHeadersAndUserAgentAndReadsTheAnswer) {
  LoopbackServer server;
  // The captured digits come back in the body, which shows that the path reached the handler
  // intact.
  server.on("GET", "/items/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
    res.set_header("X-Mixed-Case", "Value With Spaces");
    res.set_content(R"({"id":)" + req.matches[1].str() + "}", "application/json");
  });
  HttpRequest request;
  request.url = server.url("/items/42?q=a%20b");
  request.header("Authorization", "Bearer token");
  auto response = http_send(request);
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->status, 200);
  EXPECT_TRUE(response->ok());
  EXPECT_EQ(response->body, R"({"id":42})");
  EXPECT_EQ(response->header("x-mixed-case"), "Value With Spaces");
  EXPECT_EQ(response->header("X-MIXED-CASE"), "Value With Spaces");
  EXPECT_EQ(response->header("missing"), std::nullopt);
  // Names are stored in lower case while values keep theirs, so the two lookups above succeed
  // whatever case they ask in.
  for (const auto& [name, value] : response->headers) EXPECT_EQ(name, ascii_lower(name));

  const auto seen = server.last_request();
  EXPECT_EQ(seen.method, "GET");
  EXPECT_EQ(seen.path, "/items/42");
  // The query was sent as "a%20b" and the server decodes it once; a client that escaped the URL
  // again would make this "a%20b".
  EXPECT_EQ(seen.params.find("q")->second, "a b");
  EXPECT_EQ(seen.header("authorization"), "Bearer token");
  EXPECT_EQ(seen.header("User-Agent"), "Tarvoni");
  EXPECT_EQ(seen.header("Expect"), "");
}

TEST(HttpClient, SendsJsonFormAndByteBodiesWithTheirContentTypes) {
  LoopbackServer server;
  server.on("POST", "/echo", echo);
  server.on("PUT", "/echo", echo);
  server.on("PATCH", "/echo", echo);

  const std::string big(3 << 20, 'z');  // large enough that a client would otherwise ask "Expect: 100-continue"
  // The expected JSON has "a" before "b" although it was given the other way round, because Json
  // sorts its keys. The last row has no body, and its empty type means that no Content-Type was
  // sent.
  const struct {
    HttpRequest request;
    const char* type;
    std::string body;
  } cases[] = {
      {HttpRequest{.method = "POST"}.json_body({{"b", 1}, {"a", "\xC3\xA9"}}), "application/json",
       "{\"a\":\"\xC3\xA9\",\"b\":1}"},
      {HttpRequest{.method = "POST"}.form_body({{"code", "x y&z"}, {"state", "1"}}),
       "application/x-www-form-urlencoded", "code=x+y%26z&state=1"},
      {HttpRequest{.method = "PUT"}.bytes_body(std::string("\0\x01\xff", 3)), "application/octet-stream",
       std::string("\0\x01\xff", 3)},
      {HttpRequest{.method = "PATCH"}.bytes_body(big, "video/mp4"), "video/mp4", big},
      {HttpRequest{.method = "POST"}, "", ""},
  };
  // Each row is copied, since the table is const and the URL is known only once the server runs.
  for (auto c : cases) {
    c.request.url = server.url("/echo");
    auto response = http_send(c.request);
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->header("x-echo-method"), c.request.method);
    EXPECT_EQ(response->header("x-echo-type"), c.type);
    EXPECT_EQ(response->body.size(), c.body.size());
    // Compared inside EXPECT_TRUE so that a mismatch in the 3 MiB body does not print both texts.
    EXPECT_TRUE(response->body == c.body) << c.request.method;
  }
  // json_body replaces an earlier Content-Type instead of sending two.
  HttpRequest replaced{.method = "POST", .url = server.url("/echo")};
  // The earlier header is spelled in lower case, so the replacement has to match names without
  // regard to case.
  replaced.header("content-type", "text/plain").json_body(Json::array());
  auto response = http_send(replaced);
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->header("x-echo-type"), "application/json");
}

TEST(HttpClient, OtherMethodsAndHead) {
  LoopbackServer server;
  server.on("DELETE", "/thing", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  server.on("GET", "/thing", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("body that HEAD must not read", "text/plain");
  });
  auto deleted = http_send({.method = "DELETE", .url = server.url("/thing")});
  ASSERT_TRUE(deleted) << deleted.error();
  EXPECT_EQ(deleted->status, 204);
  // The GET handler also serves HEAD. The response then announces a body length but carries no
  // body, and a client that waited for those bytes would hang.
  auto head = http_send({.method = "HEAD", .url = server.url("/thing")});
  ASSERT_TRUE(head) << head.error();
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->body, "");
  EXPECT_EQ(server.requests().at(0).method, "DELETE");
  EXPECT_EQ(server.requests().at(1).method, "HEAD");
}

TEST(HttpClient, ErrorStatusesAreResponsesNotFailures) {
  LoopbackServer server;
  server.on("GET", "/status/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
    res.status = std::stoi(req.matches[1].str());
    res.set_content("status body", "text/plain");
  });
  // No method is given in these requests, so they also rely on the default being one that the GET
  // handler answers.
  for (int status : {400, 401, 403, 404, 429, 500, 503}) {
    auto response = http_send({.url = server.url("/status/" + std::to_string(status))});
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->status, status);
    EXPECT_FALSE(response->ok());
    EXPECT_EQ(response->body, "status body");
  }
  auto unrouted = http_send({.url = server.url("/nowhere")});
  ASSERT_TRUE(unrouted) << unrouted.error();
  EXPECT_EQ(unrouted->status, 404);
}

TEST(HttpClient, RedirectsAreSeenUnlessFollowingIsAsked) {
  LoopbackServer server;
  server.on("PUT", "/upload", [](const httplib::Request&, httplib::Response& res) {
    // The 308 carries a Location as well as a Range, so a client that followed it by itself would
    // lose the Range header the caller needs.
    res.status = 308;
    res.set_header("Range", "bytes=0-99");
    res.set_header("Location", "/done");
  });
  server.on("GET", "/moved", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("X-Hop", "first");
    res.set_header("Location", "/done");
  });
  server.on("GET", "/done",
            [](const httplib::Request&, httplib::Response& res) { res.set_content("final", "text/plain"); });

  auto resumable = http_send(HttpRequest{.method = "PUT", .url = server.url("/upload")}.bytes_body("chunk"));
  ASSERT_TRUE(resumable) << resumable.error();
  EXPECT_EQ(resumable->status, 308);
  EXPECT_EQ(resumable->header("range"), "bytes=0-99");
  // A single recorded request proves that "/done" was not fetched behind the caller's back.
  EXPECT_EQ(server.request_count(), 1u);

  auto unfollowed = http_send({.url = server.url("/moved")});
  ASSERT_TRUE(unfollowed) << unfollowed.error();
  EXPECT_EQ(unfollowed->status, 302);
  EXPECT_EQ(unfollowed->header("location"), "/done");

  auto followed = http_send({.url = server.url("/moved"), .follow_redirects = true});
  ASSERT_TRUE(followed) << followed.error();
  EXPECT_EQ(followed->status, 200);
  EXPECT_EQ(followed->body, "final");
  // X-Hop was set only on the 302. Finding it here would mean that headers of both hops were
  // merged into one response.
  EXPECT_EQ(followed->header("x-hop"), std::nullopt) << "headers of the redirect itself are dropped";
  EXPECT_EQ(server.last_request().path, "/done");
}

TEST(HttpClient, FailsWhenNoAnswerComes) {
  // Nothing listens on this port, so the connection is refused at once and no timeout is involved.
  const int port = test::unused_loopback_port();
  auto refused = http_send({.url = "http://127.0.0.1:" + std::to_string(port) + "/"});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Failed to connect to 127.0.0.1 port " + std::to_string(port)))
      << refused.error();

  // A file URL could be read without any server, so it has to be refused rather than answered with
  // the file's contents.
  auto not_http = http_send({.url = "file:///etc/hostname"});
  ASSERT_FALSE(not_http);
  EXPECT_FALSE(not_http.error().empty());

  LoopbackServer server;
  server.on("GET", "/slow", [&](const httplib::Request&, httplib::Response& res) {
    // The wait ends early when the server stops, so the abandoned handler does not hold up the end
    // of the test for ten seconds.
    server.wait_unless_stopping(std::chrono::seconds(10));
    res.set_content("late", "text/plain");
  });
  const auto started = std::chrono::steady_clock::now();
  auto slow = http_send({.url = server.url("/slow"), .timeout = std::chrono::milliseconds(200)});
  const auto elapsed = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(slow);
  EXPECT_TRUE(slow.error().starts_with("Operation timed out after ")) << slow.error();
  // The bound lies well above the 200 ms timeout and, before scaling, well below the handler's 10
  // s, so it tells a real timeout from a wait for the late answer.
  EXPECT_LT(elapsed, tarvoni::testing::scaled(std::chrono::seconds(3)));
}

TEST(HttpClient, BodyOverTheCapFailsTheRequest) {
  LoopbackServer server;
  server.on("GET", "/bytes/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(std::string(std::stoul(req.matches[1].str()), 'x'), "application/octet-stream");
  });
  // The cap is inclusive: 1000 bytes pass with a limit of 1000, and 1001 fail.
  auto at_cap = http_send({.url = server.url("/bytes/1000"), .max_body_bytes = 1000});
  ASSERT_TRUE(at_cap) << at_cap.error();
  EXPECT_EQ(at_cap->body.size(), 1000u);

  auto over = http_send({.url = server.url("/bytes/1001"), .max_body_bytes = 1000});
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "response body exceeds the limit of 1000 bytes");

  // This body is nearly five times the cap of 1 << 20, and the message names the limit, not the
  // size that arrived.
  auto large = http_send({.url = server.url("/bytes/5000000"), .max_body_bytes = 1 << 20});
  ASSERT_FALSE(large);
  EXPECT_EQ(large.error(), "response body exceeds the limit of 1048576 bytes");
}

TEST(HttpClient, ProgressCallbacksAndBodySink) {
  LoopbackServer server;
  server.on("POST", "/echo", echo);
  const std::string payload(2 << 20, 'p');

  std::vector<std::pair<std::uint64_t, std::uint64_t>> sent;
  std::string sunk;
  std::uint64_t last_received = 0;
  HttpRequest request{.method = "POST", .url = server.url("/echo")};
  request.bytes_body(payload);
  // Returning true lets the transfer go on. The calls are recorded to check their order and the
  // final count below.
  request.upload_progress = [&](std::uint64_t now, std::uint64_t total) {
    sent.emplace_back(now, total);
    return true;
  };
  // An empty Status accepts the chunk. The body can come in several chunks, so they are appended.
  request.body_sink = [&](std::string_view chunk) -> Status {
    sunk.append(chunk);
    return {};
  };
  request.download_progress = [&](std::uint64_t now, std::uint64_t) {
    last_received = now;
    return true;
  };
  auto response = http_send(request);
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->body, "") << "a sink takes the body";
  EXPECT_EQ(sunk.size(), payload.size());
  EXPECT_EQ(last_received, payload.size());
  ASSERT_FALSE(sent.empty());
  const std::pair<std::uint64_t, std::uint64_t> complete{payload.size(), payload.size()};
  EXPECT_EQ(sent.back(), complete);
  // Counts may repeat but never go back, hence less-or-equal.
  for (std::size_t i = 1; i < sent.size(); ++i) EXPECT_LE(sent[i - 1].first, sent[i].first);

  // The same request object is sent again with only this callback changed, so the abort can come
  // from nowhere else.
  request.upload_progress = [](std::uint64_t, std::uint64_t) { return false; };
  auto cancelled = http_send(request);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error(), "request aborted");

  // The callback that returns false must be cleared first, or the request would be aborted before
  // the sink received anything.
  request.upload_progress = nullptr;
  request.body_sink = [](std::string_view) -> Status { return fail("No space left on device (os error 28)"); };
  auto full_disk = http_send(request);
  ASSERT_FALSE(full_disk);
  // The sink's own error text comes out unchanged instead of a general message about a failed
  // write.
  EXPECT_EQ(full_disk.error(), "No space left on device (os error 28)");
}

TEST(HttpClient, RequestsFromManyThreadsAtOnce) {
  LoopbackServer server(LoopbackServer::Scheme::Https);
  server.on("GET", "/n/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.matches[1].str(), "text/plain");
  });
  std::vector<std::thread> threads;
  // Workers only count successes in an atomic, and the one check runs after all threads are
  // joined.
  std::atomic<int> answered{0};
  for (int t = 0; t < 8; ++t) {
    // The loop variable t is captured by value because it changes while the threads run; the rest
    // outlives them, as they are joined below.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        // Thread 3 asks for 300 to 304, thread 4 for 400 to 404. No number occurs twice, so an
        // answer delivered to the wrong thread does not count.
        const std::string n = std::to_string(t * 100 + i);
        auto response = http_send({.url = server.url("/n/" + n), .ca_file = server.certificate()});
        if (response && response->body == n) ++answered;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(answered.load(), 40);
}

TEST(HttpClient, HttpsTrustsOnlyTheGivenCertificate) {
  LoopbackServer server(LoopbackServer::Scheme::Https);
  server.on("GET", "/secure",
            [](const httplib::Request&, httplib::Response& res) { res.set_content("tls ok", "text/plain"); });

  auto trusted = http_send({.url = server.url("/secure"), .ca_file = server.certificate()});
  ASSERT_TRUE(trusted) << trusted.error();
  EXPECT_EQ(trusted->body, "tls ok");
  // The same certificate must also be valid for the name localhost, since the host in the URL is
  // checked against it.
  auto by_name = http_send(
      {.url = "https://localhost:" + std::to_string(server.port()) + "/secure", .ca_file = server.certificate()});
  ASSERT_TRUE(by_name) << by_name.error();

  // The system's bundle does not know the test certificate.
  auto untrusted = http_send({.url = server.url("/secure")});
  ASSERT_FALSE(untrusted);
  EXPECT_NE(untrusted.error().find("certificate"), std::string::npos) << untrusted.error();

  // Another self-signed certificate is no substitute.
  LoopbackServer other(LoopbackServer::Scheme::Https);
  auto wrong_ca = http_send({.url = server.url("/secure"), .ca_file = other.certificate()});
  ASSERT_FALSE(wrong_ca);
  EXPECT_NE(wrong_ca.error().find("certificate"), std::string::npos) << wrong_ca.error();
  // Only the two accepted connections delivered a request; the refused ones ended in the TLS
  // handshake, before any HTTP was sent.
  EXPECT_EQ(server.request_count(), 2u);
}

}  // namespace
}  // namespace tarvoni
