// The account-service client: freshness, retry waits, error messages, the authorised requests
// with refresh, and the refresh lock under concurrency.
#include "commercial/backend_client.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "account_fixture.hpp"
#include "support/loopback_server.hpp"

namespace tarvoni::commercial {
namespace {

using std::chrono::milliseconds;
using test::FakeReply;
using testing::AccountTest;

TEST(IdentityConfigCheck, RefusesWhatIsNotHttpsOrLoopback) {
  struct Case {
    std::string issuer;
    std::string redirect;
    std::string expected;  // empty: accepted
  };
  // Each refused row has just one bad address, so the message shows which of the two checks
  // answered.
  const std::vector<Case> cases = {
      {"https://id.example", "http://127.0.0.1:47831/callback", ""},
      {"not an address", "http://127.0.0.1:47831/callback", "IDENTITY_ISSUER tidak valid."},
      {"http://id.example", "http://127.0.0.1:47831/callback", "IDENTITY_ISSUER harus HTTPS di production."},
      {"https://id.example", "::", "IDENTITY_REDIRECT_URI tidak valid."},
      {"https://id.example", "http://localhost:47831/callback", ""},
      {"https://id.example", "https://app.example/callback", ""},
      {"https://id.example", "http://192.168.1.2:47831/callback",
       "IDENTITY_REDIRECT_URI harus HTTPS atau loopback HTTP."},
  };
  for (const auto& c : cases) {
    auto checked = check_identity_config(IdentityConfig{c.issuer, "zedodavivir", c.redirect, true});
    EXPECT_EQ(checked ? std::string() : checked.error().message(), c.expected) << c.issuer << " " << c.redirect;
  }
}

TEST(IdentityConfigCheck, TheIssuerSettingDefaultsToTheRealServiceAndDropsATrailingSlash) {
  testing::ScopedEnvironment environment;
  // Removed first, so the default has to come from identity_config() itself and not from a value
  // the process already had.
  environment.unset(kIssuerSetting);
  EXPECT_EQ(identity_config()->issuer, kDefaultIssuer);
  // Request paths begin with a slash and are appended to the issuer, so a kept trailing slash
  // would put two in a row into the address.
  environment.set(kIssuerSetting, "https://127.0.0.1:9/");
  const auto config = identity_config();
  ASSERT_TRUE(config);
  EXPECT_EQ(config->issuer, "https://127.0.0.1:9");
  EXPECT_EQ(config->client_id, "zedodavivir");
  EXPECT_EQ(config->redirect_uri, "http://127.0.0.1:47831/callback");
}

// A session is fresh while its age is below four fifths of its lifetime. With 1000 s the limit is
// 800 s, and an age of exactly 800 is already stale.
TEST(Freshness, FourFifthsOfTheLifetime) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::uint64_t obtained_at, expires_in, now;
    bool fresh;
  };
  // Four times kMax does not fit in 64 bits. The last two rows have ages kMax / 5 - 1 and kMax /
  // 5, one on each side of the limit. A product that wrapped around would give a limit one lower
  // and fail the first of them.
  const std::vector<Case> cases = {
      {0, 3600, 10, false},       // never set
      {1000, 0, 1000, false},     // no lifetime
      {1000, 1000, 1799, true},   // 799 s old
      {1000, 1000, 1800, false},  // 800 s old
      {1000, 1000, 500, true},    // clock before obtained_at: age 0
      {1, kMax, kMax / 5, true},  // no overflow: threshold is max / 5
      {1, kMax, kMax / 5 + 1, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(session_is_fresh(IdentitySession{"a", "r", "Bearer", c.expires_in, c.obtained_at}, c.now), c.fresh)
        << c.obtained_at << " " << c.expires_in << " " << c.now;
  }
}

// The wait is 1000 ms doubled per attempt, plus the milliseconds within the current second modulo
// 251. A clock ending in 250 therefore adds 250, one ending in 251 adds 0 and one ending in 999
// adds 246. The jitter stays between 0 and 250 ms, and a negative clock adds none.
TEST(RetryWait, DoublesFromOneSecondWithJitterFromTheClock) {
  EXPECT_EQ(retry_wait(0, 1'700'000'000'000), milliseconds(1000));
  EXPECT_EQ(retry_wait(1, 1'700'000'000'250), milliseconds(2250));
  EXPECT_EQ(retry_wait(2, 1'700'000'000'251), milliseconds(4000));
  EXPECT_EQ(retry_wait(3, 1'700'000'000'999), milliseconds(8000 + 999 % 251));
  EXPECT_EQ(retry_wait(3, -5), milliseconds(8000));  // before 1970
}

// The text is looked for in a fixed order: the message inside detail, detail itself when it is a
// string, the trimmed body, and last the status line. A detail object without a message falls
// through to the whole body, as the {"code":7} row shows.
TEST(BackendErrorMessage, BuiltFromDetailBodyOrStatus) {
  struct Case {
    long status;
    std::string body;
    std::string expected;
  };
  const std::string long_text(1000, 'x');
  // The cut at 240 counts characters, not bytes. In the last row the two-byte letter is the 240th
  // character and is kept whole, although it ends at byte 241, and only the b after it goes. A cut
  // by bytes would split the letter and leave invalid UTF-8.
  const std::vector<Case> cases = {
      {400, R"({"detail":{"message":"Akun dibatasi."}})", "Ctx: Akun dibatasi."},
      {400, R"({"detail":"Token kedaluwarsa"})", "Ctx: Token kedaluwarsa"},
      {400, R"({"detail":{"code":7}})", R"(Ctx: {"detail":{"code":7}})"},
      {400, R"(  {"error":"x"}  )", R"(Ctx: {"error":"x"})"},
      {500, long_text, "Ctx: " + long_text.substr(0, 240)},
      {500, "  \n ", "Ctx: HTTP 500 Internal Server Error"},
      {503, "", "Ctx: HTTP 503 Service Unavailable"},
      {404, "", "Ctx: HTTP 404 Not Found"},
      {599, "", "Ctx: HTTP 599 <unknown status code>"},
      {400,
       std::string(239, 'a') + "\xC3\xA9"
                               "b",
       "Ctx: " + std::string(239, 'a') + "\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(backend_error_message("Ctx", c.status, c.body), c.expected) << c.body;
}

// The two words are matched differently: "revoked" in either case, "invalid_grant" only in lower
// case. Both need status 401, so a 403 that says revoked is an ordinary rejection.
TEST(SessionRevoked, OnlyA401NamingInvalidGrantOrRevoked) {
  EXPECT_TRUE(is_session_revoked(401, R"({"error":"invalid_grant"})"));
  EXPECT_TRUE(is_session_revoked(401, "Token REVOKED by admin"));
  EXPECT_FALSE(is_session_revoked(401, "INVALID_GRANT"));
  EXPECT_FALSE(is_session_revoked(403, "revoked"));
  EXPECT_FALSE(is_session_revoked(401, "expired"));
  // The kind separates a sign-in that is over from a request that was merely refused, and from a
  // failure such as 429 that may pass by itself.
  EXPECT_EQ(error_kind_for_status(403, "revoked"), BackendErrorKind::Rejected);
  EXPECT_EQ(error_kind_for_status(401, "expired"), BackendErrorKind::Rejected);
  EXPECT_EQ(error_kind_for_status(429, ""), BackendErrorKind::Temporary);
  EXPECT_EQ(error_kind_for_status(401, "revoked"), BackendErrorKind::SessionRevoked);
}

// Gives these tests a suite name of their own. GoogleTest builds a new fixture for each test, so
// queued replies, recorded sleeps and the stored session do not carry over.
class BackendClient : public AccountTest {};

TEST_F(BackendClient, RetriesRetryableStatusesFourTimesThenTakesTheFifthReply) {
  sign_in();
  // Exactly five replies are queued. A sixth request would get the fake's normal answer and
  // succeed, so too many attempts fail the test as surely as too few.
  for (int i = 0; i < 5; ++i) service.queue("GET", "/zedodavivir/me", {.status = 503});
  clock.set_wall_ms(1'700'000'000'100);  // jitter 100 % 251 = 100 for the first wait
  auto config = identity_config();
  ASSERT_TRUE(config);
  auto reply = backend_get_json(app, *config, "/zedodavivir/me", "Membaca akun gagal");
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), "Membaca akun gagal: HTTP 503 Service Unavailable");
  EXPECT_EQ(service.count("GET", "/zedodavivir/me"), 5u);
  // The waits follow from one another. The first is 1000 + 100 = 1100 ms, which moves the clock's
  // milliseconds from 100 to 200, so the second is 2200. That leaves 400 and a third wait of 4000
  // + 149, then 549 and a fourth of 8000 + 47.
  const auto sleeps = clock.sleeps();
  ASSERT_EQ(sleeps.size(), 4u);
  EXPECT_EQ(sleeps[0], milliseconds(1100));
  // Each wait moves the virtual clock, so later jitters follow from it.
  EXPECT_EQ(sleeps[1], milliseconds(2000 + (200 % 251)));
  // The last wait is checked only against its range, 8000 ms plus a jitter of 0 to 250.
  EXPECT_GE(sleeps[3], milliseconds(8000));
  EXPECT_LE(sleeps[3], milliseconds(8250));
}

// Both 429 and 408 count as retryable. Once the two queued replies are used up, the third request
// gets the fake's own account answer, hence two waits.
TEST_F(BackendClient, ARetryableStatusFollowedBySuccessAnswersTheSuccess) {
  sign_in();
  service.queue("GET", "/zedodavivir/me", {.status = 429});
  service.queue("GET", "/zedodavivir/me", {.status = 408});
  auto reply = backend_get_json(app, *identity_config(), "/zedodavivir/me", "Ctx");
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ((*reply)["id"], "user-1");
  EXPECT_EQ(clock.sleeps().size(), 2u);
}

TEST_F(BackendClient, TransportFailureOnTheFifthAttemptNamesTheContext) {
  sign_in();
  testing::ScopedEnvironment environment;
  // Nothing listens on this port, so each attempt fails before there is a status. The
  // configuration has to be read after this line to pick the address up.
  environment.set(kIssuerSetting, "https://127.0.0.1:" + std::to_string(test::unused_loopback_port()));
  auto reply = backend_get_json(app, *identity_config(), "/zedodavivir/me", "Membaca akun gagal");
  ASSERT_FALSE(reply);
  EXPECT_TRUE(reply.error().starts_with("Membaca akun gagal: ")) << reply.error();
  // The reason comes from the transport and varies, so the test only demands that some text
  // follows the context.
  EXPECT_NE(reply.error(), "Membaca akun gagal: ");
  EXPECT_EQ(clock.sleeps().size(), 4u);
}

// A success status is not enough: an empty 200 and a 204 with other text both fail as invalid
// replies. The 403 takes the other path and shows the service's own message.
TEST_F(BackendClient, RepliesThatAreNotJsonAndFailedRepliesHaveTheirMessages) {
  sign_in();
  service.queue("GET", "/a", {.status = 200, .body = ""});
  service.queue("GET", "/b", {.status = 204, .body = "not json"});
  service.queue("GET", "/c", FakeReply::json(403, Json{{"detail", {{"message", "Akses ditolak."}}}}));
  const auto config = *identity_config();
  EXPECT_EQ(backend_get_json(app, config, "/a", "Ctx").error(), "Ctx: respons server tidak valid.");
  EXPECT_EQ(backend_get_json(app, config, "/b", "Ctx").error(), "Ctx: respons server tidak valid.");
  EXPECT_EQ(backend_get_json(app, config, "/c", "Ctx").error(), "Ctx: Akses ditolak.");
}

TEST_F(BackendClient, NoStoredSessionNeedsALoginAndSendsNothing) {
  // No sign_in() call comes before this, so the store is empty. The error must come before any
  // traffic, a token request included.
  EXPECT_EQ(backend_post_json(app, *identity_config(), "/x", Json::object(), "Ctx").error(), "Login diperlukan.");
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(BackendClient, AStaleSessionIsRefreshedAndStoredBeforeTheRequest) {
  struct Case {
    std::uint64_t age;
    std::uint64_t expires_in;
    bool refreshed;
  };
  // With a lifetime of 1000 s the refresh starts at age 800, so 799 goes out unchanged. A lifetime
  // of 0 is stale even at age 0.
  for (const auto& c : std::vector<Case>{{799, 1000, false}, {800, 1000, true}, {0, 0, true}}) {
    service.clear_requests();
    // Stores the starting session again, replacing what the previous round's refresh may have
    // left. Together with the cleared requests this makes each round's counts its own.
    const auto old = sign_in(c.age, c.expires_in);
    auto reply = backend_post_json(app, *identity_config(), "/zedodavivir/social/x/connect", Json::object(), "Ctx");
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(service.count("POST", "/token"), c.refreshed ? 1u : 0u) << c.age;
    // The outer dereference takes the result, the inner one the optional session. Reading it after
    // the request lets the checks below compare the header that was sent with what was stored.
    const auto stored = **load_identity_session(app);
    EXPECT_EQ(stored.access_token != old.access_token, c.refreshed);
    const auto sent = service.requests_to("POST", "/zedodavivir/social/x/connect");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer " + stored.access_token);
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
    EXPECT_EQ(sent[0].body, "{}");
    EXPECT_EQ(sent[0].header("User-Agent"), "OBRELU-Zedodavivir/2.0.3");
    if (c.refreshed) {
      const auto form = service.requests_to("POST", "/token")[0].form();
      EXPECT_EQ(form.at("grant_type"), "refresh_token");
      EXPECT_EQ(form.at("client_id"), "zedodavivir");
      EXPECT_EQ(form.at("refresh_token"), old.refresh_token);
      // Exact equality holds because the virtual clock moves only when told to, and nothing sleeps
      // here.
      EXPECT_EQ(stored.obtained_at, now());
    }
  }
}

// The session is fresh by age, so only the first 401 can cause the refresh. The second 401 must
// end the request, or a service that keeps refusing would be asked for new tokens without end. The
// message is taken from the second reply.
TEST_F(BackendClient, A401IsRefreshedOnceAndASecond401EndsWithItsMessage) {
  sign_in();
  service.queue_json("GET", "/zedodavivir/me", 401, Json{{"detail", "token lama"}});
  service.queue_json("GET", "/zedodavivir/me", 401, Json{{"detail", "token tetap ditolak"}});
  auto reply = backend_get_json(app, *identity_config(), "/zedodavivir/me", "Ctx");
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), "Ctx: token tetap ditolak");
  EXPECT_EQ(service.count("POST", "/token"), 1u);
  EXPECT_EQ(service.count("GET", "/zedodavivir/me"), 2u);
}

TEST_F(BackendClient, ARevokedRefreshAnswersTheRevokedKind) {
  const auto session = sign_in(4000);
  service.queue_json("POST", "/token", 401, Json{{"error", "invalid_grant"}});
  // Called directly, because the kind of the error is checked here and backend_get_json() returns
  // only text. The body has no detail, so it appears whole in the message.
  auto refreshed = refresh_identity_session(app, *backend_http_client(), *identity_config(), session);
  ASSERT_FALSE(refreshed);
  EXPECT_EQ(refreshed.error().kind, BackendErrorKind::SessionRevoked);
  EXPECT_EQ(refreshed.error().message, R"(Refresh login gagal: {"error":"invalid_grant"})");
  EXPECT_EQ(**load_identity_session(app), session);  // a failed refresh changes nothing
}

TEST_F(BackendClient, TokenRepliesAreReadStrictly) {
  // Every bad reply below arrives with status 200, so only the reading of its body can refuse it.
  const auto session = sign_in(4000);
  const std::vector<std::string> bad = {
      R"({"access_token":"a","refresh_token":"r","token_type":"Bearer"})",
      R"({"access_token":"a","refresh_token":"r","token_type":"Bearer","expires_in":-1})",
      R"({"access_token":"a","refresh_token":"r","token_type":"Bearer","expires_in":1.5})",
      R"({"access_token":"a","access_token":"b","refresh_token":"r","token_type":"Bearer","expires_in":1})",
      R"({"access_token":null,"refresh_token":"r","token_type":"Bearer","expires_in":1})",
      "not json",
      // Texts that would be sent as a header or stored: no control characters, no 20 MB.
      R"({"access_token":"a\r\nX-Injected: 1","refresh_token":"r","token_type":"Bearer","expires_in":1})",
      R"({"access_token":"a","refresh_token":"r\u0000","token_type":"Bearer","expires_in":1})",
      R"({"access_token":"a\tb","refresh_token":"r","token_type":"Bearer","expires_in":1})",
      R"({"access_token":"a","refresh_token":"r","token_type":"Bearer\u007f","expires_in":1})",
      R"({"access_token":")" + std::string(20 * 1024 * 1024, 'a') +
          R"(","refresh_token":"r","token_type":"Bearer","expires_in":1})",
      R"({"access_token":")" + std::string(kMaxTokenBytes + 1, 'a') +
          R"(","refresh_token":"r","token_type":"Bearer","expires_in":1})",
      R"({"access_token":"a","refresh_token":")" + std::string(kMaxTokenBytes + 1, 'r') +
          R"(","token_type":"Bearer","expires_in":1})",
  };
  // The failure is Temporary, not SessionRevoked, since an unreadable answer says nothing about
  // whether the sign-in still holds. The stored session is compared in each round, so a reply that
  // was stored in part would be found at once.
  for (const auto& body : bad) {
    service.queue("POST", "/token", {.status = 200, .body = body});
    auto refreshed = refresh_identity_session(app, *backend_http_client(), *identity_config(), session);
    ASSERT_FALSE(refreshed) << body;
    EXPECT_EQ(refreshed.error().kind, BackendErrorKind::Temporary);
    EXPECT_EQ(refreshed.error().message, "Refresh login gagal: respons server tidak valid.");
    EXPECT_EQ(**load_identity_session(app), session) << "nothing stored";
  }
  // The largest token is taken.
  const std::string largest(kMaxTokenBytes, 'a');
  // Exactly kMaxTokenBytes passes while one byte more was refused above, so the limit is
  // inclusive.
  service.queue(
      "POST", "/token",
      {.status = 200,
       .body = R"({"access_token":")" + largest + R"(","refresh_token":"r","token_type":"Bearer","expires_in":1})"});
  auto refreshed = refresh_identity_session(app, *backend_http_client(), *identity_config(), session);
  ASSERT_TRUE(refreshed) << refreshed.error().message;
  EXPECT_EQ(refreshed->access_token, largest);
}

TEST_F(BackendClient, TwoRequestsWithAStaleSessionSendOneRefresh) {
  // The service hands back the same refresh token, so only the access token tells that another
  // request refreshed already.
  service.set_token_lifetime(3600, /*rotate=*/false);
  // The 300 ms delay keeps the first refresh open while the other threads arrive, so they meet it
  // in progress. Only one reply is queued, but a second refresh would still be counted.
  service.queue("POST", "/token",
                {.status = 200,
                 .body = R"({"access_token":"access-new","refresh_token":"refresh-a",)"
                         R"("token_type":"Bearer","expires_in":3600})",
                 .delay = milliseconds(300)});
  // The queued reply bypasses the fake's own issuing of tokens, so the new access token must be
  // registered here or the requests that carry it would be refused.
  service.add_session("access-new", "refresh-a");
  sign_in(/*age=*/5000);
  const auto config = *identity_config();
  // Sized before the threads start, so each one writes its own element without a lock and the
  // vector never moves. The initial failure makes a thread that stored nothing show up.
  std::vector<Result<Json>> replies(4, fail("not run"));
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < replies.size(); ++i) {
    // The index is captured by value because the loop changes it. The rest is captured by
    // reference, which holds because the threads are joined before these locals go away.
    threads.emplace_back([&, i] { replies[i] = backend_get_json(app, config, "/zedodavivir/me", "Ctx"); });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& reply : replies) EXPECT_TRUE(reply) << reply.error();
  EXPECT_EQ(service.count("POST", "/token"), 1u);
  // A thread that waited for the refresh must read the stored session again. One that kept the
  // copy it had loaded earlier would send the old token.
  for (const auto& sent : service.requests_to("GET", "/zedodavivir/me")) {
    EXPECT_EQ(sent.header("Authorization"), "Bearer access-new");
  }
}

TEST_F(BackendClient, SingleAttemptRequestsNeverRetryAndRefreshOnlyAfterA401) {
  // At age 3500 the session is past its limit of 2880 s, four fifths of 3600, so the retrying
  // requests would refresh it first.
  const auto session = sign_in(/*age=*/3500);  // stale, yet sent as it is
  service.queue("POST", "/zedodavivir/social/tiktok/connect", {.status = 503});
  const auto config = *identity_config();
  // Takes a full address, so the issuer is prepended here, unlike the path that backend_get_json()
  // is given. The 503 would be retried there, but here it is the final answer.
  auto reply = single_attempt_request(
      app, config, {"POST", config.issuer + "/zedodavivir/social/tiktok/connect", Json::object()}, "Ctx");
  EXPECT_EQ(reply.error(), "Ctx: HTTP 503 Service Unavailable");
  EXPECT_EQ(service.count("POST", "/zedodavivir/social/tiktok/connect"), 1u);
  EXPECT_EQ(service.requests_to("POST", "/zedodavivir/social/tiktok/connect")[0].header("Authorization"),
            "Bearer " + session.access_token);
  EXPECT_EQ(service.count("POST", "/token"), 0u);
  EXPECT_TRUE(clock.sleeps().empty());
}

}  // namespace
}  // namespace tarvoni::commercial
