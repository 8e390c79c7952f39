// Sign-in status and sign-out against the fake account service.
#include "commercial/identity_status.hpp"

#include <gtest/gtest.h>

#include "account_fixture.hpp"
#include "support/loopback_server.hpp"

namespace tarvoni::commercial {
namespace {

namespace fs = std::filesystem;
using test::FakeReply;
using testing::AccountTest;

// Runs the sign-in status and the sign-out against the fake account service, with the session file
// and the log on disk. Most tests sign in, queue the replies that should go wrong, make one call,
// and then look at three places: the returned status, the requests the service saw, and what is
// left in the data directory. The rule behind them is that a failed account read keeps the session
// and reports offline, while a session the service rejects is deleted and logged. The fixture's
// clock records waits instead of the tests having to time them.
class IdentityStatusTest : public AccountTest {
 protected:
  fs::path session_file() { return data_dir() / "identity-session.dpapi"; }
  std::string log() { return testing::read_text(data_dir() / "identity-logout.log"); }
  // Writes the file directly, past the protecting store call, so the next load finds text it
  // cannot unprotect.
  void damage_session() { testing::write_text(session_file(), "bm90IHByb3RlY3RlZA=="); }
};

TEST_F(IdentityStatusTest, EveryAnswerCarriesTheEightMembersInOrder) {
  // Members without a value are written as null, not left out, so a reader of the answer finds the
  // same eight each time.
  EXPECT_EQ(login_required_status("Login diperlukan.").to_json().dump(),
            R"({"enabled":true,"authenticated":false,"mode":"login-required","user_id":null,"email":null,)"
            R"("display_name":null,"has_phone":false,"message":"Login diperlukan."})");
}

TEST_F(IdentityStatusTest, WithoutASessionLoginIsRequiredAndNothingIsSent) {
  auto status = identity_status(app);
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(status->mode, "login-required");
  EXPECT_EQ(status->message, "Login diperlukan.");
  // With no session there is no token to send, so the answer must come from the local state alone.
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(IdentityStatusTest, OnlineWithTheAccountRead) {
  const auto session = sign_in();
  auto status = identity_status(app);
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(status->to_json().dump(),
            R"({"enabled":true,"authenticated":true,"mode":"online","user_id":"user-1","email":"user@example.com",)"
            R"("display_name":"Pengguna Uji","has_phone":false,"message":"Akun terhubung."})");
  const auto sent = service.requests_to("GET", "/zedodavivir/me");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer " + session.access_token);

  // This account has neither display_name nor has_phone. Both are optional: the name stays empty
  // and the flag reads as false.
  service.set_account(Json{{"id", "u2"}, {"email", "b@example.com"}});
  status = identity_status(app);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->display_name, std::nullopt);
  EXPECT_FALSE(status->has_phone);
}

TEST_F(IdentityStatusTest, AccountReadFailuresGiveOfflineAndKeepTheSession) {
  struct Case {
    FakeReply reply;
    std::string message;
  };
  // The first reply lacks the email and the second has a string where a boolean belongs, so both
  // count as invalid although the status is 200. The third shows that the detail member of an
  // error reply becomes the end of the message.
  const std::vector<Case> cases = {
      {FakeReply::json(200, Json{{"id", "u"}}),
       "Offline — mencoba ulang. Membaca akun gagal: respons server tidak valid."},
      {FakeReply::json(200, Json{{"id", "u"}, {"email", "e"}, {"has_phone", "ya"}}),
       "Offline — mencoba ulang. Membaca akun gagal: respons server tidak valid."},
      {FakeReply::json(403, Json{{"detail", "Dilarang"}}), "Offline — mencoba ulang. Membaca akun gagal: Dilarang"},
  };
  sign_in();
  for (const auto& c : cases) {
    service.queue("GET", "/zedodavivir/me", c.reply);
    auto status = identity_status(app);
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(status->mode, "offline");
    EXPECT_TRUE(status->authenticated);
    EXPECT_EQ(status->message, c.message);
    // The following cases depend on this as well, since sign_in runs only once, before the loop.
    EXPECT_TRUE(fs::exists(session_file()));
  }
}

TEST_F(IdentityStatusTest, NoNetworkAfterFiveAttemptsIsOffline) {
  sign_in();
  // Nothing listens on this port, so each attempt fails to connect.
  home.environment().set(kIssuerSetting, "https://127.0.0.1:" + std::to_string(test::unused_loopback_port()));
  auto status = identity_status(app);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->mode, "offline");
  EXPECT_TRUE(status->message.starts_with("Offline — mencoba ulang. Membaca akun gagal: ")) << status->message;
  // Five attempts have four waits between them; there is none after the last.
  EXPECT_EQ(clock.sleeps().size(), 4u);
}

TEST_F(IdentityStatusTest, ASessionTheServiceRejectsIsLoggedAndDeleted) {
  sign_in();
  // Both replies are needed to end the session. The 401 on the account read leads to a refresh,
  // and only when the refresh is refused too is the session given up.
  service.queue_json("GET", "/zedodavivir/me", 401, Json{{"error", "invalid_grant"}});
  service.queue_json("POST", "/token", 401, Json{{"error", "invalid_grant"}});
  clock.set_wall_ms(1'700'000'000'000);
  auto status = identity_status(app);
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(status->mode, "login-required");
  // The reply has no detail member, so its whole body is quoted in the message.
  EXPECT_EQ(status->message, R"(Refresh login gagal: {"error":"invalid_grant"})");
  EXPECT_FALSE(fs::exists(session_file()));
  EXPECT_EQ(log(), "1700000000\tserver_revoked\tRefresh login gagal: {\"error\":\"invalid_grant\"}\n");
}

TEST_F(IdentityStatusTest, AStaleSessionIsRefreshedBeforeTheReadAndStored) {
  const auto old = sign_in(0, 3600, "access-a", "refresh-a");
  IdentitySession never_set = old;
  // The session was signed in with age 0 and would still be fresh. An obtained_at of 0 puts its
  // start in 1970, so its 3600 seconds are long over.
  never_set.obtained_at = 0;
  ASSERT_TRUE(store_identity_session(app, never_set));
  auto status = identity_status(app);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->mode, "online");
  EXPECT_EQ(service.count("POST", "/token"), 1u);
  const auto stored = **load_identity_session(app);
  EXPECT_NE(stored.access_token, old.access_token);
  // Looks at the first account read: it already carries the new token, so the refresh came before
  // the read and not after a 401.
  EXPECT_EQ(service.requests_to("GET", "/zedodavivir/me")[0].header("Authorization"), "Bearer " + stored.access_token);
}

TEST_F(IdentityStatusTest, ADamagedSessionFileDoesNotLockTheUserOut) {
  damage_session();
  auto status = identity_status(app);
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(status->mode, "login-required");
  EXPECT_EQ(status->message, kUnreadableSessionMessage);
  // The refresh token sits in the file that cannot be read, so there is nothing to ask the service
  // with.
  EXPECT_TRUE(service.requests().empty());

  // Signing out is the way past an unreadable file, so it must succeed without loading a session.
  auto out = logout_identity(app);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->message, "Anda telah logout dari perangkat ini.");
  EXPECT_FALSE(fs::exists(session_file()));
  // Without a readable refresh token no revocation can be sent.
  EXPECT_EQ(service.count("POST", "/revoke"), 0u);
}

TEST_F(IdentityStatusTest, SignOutRevokesDeletesAndLogs) {
  const auto session = sign_in();
  clock.set_wall_ms(1'700'000'000'000);
  auto out = logout_identity(app);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->to_json().dump(),
            R"({"enabled":true,"authenticated":false,"mode":"login-required","user_id":null,"email":null,)"
            R"("display_name":null,"has_phone":false,"message":"Anda telah logout dari perangkat ini."})");
  const auto revoke = service.requests_to("POST", "/revoke");
  ASSERT_EQ(revoke.size(), 1u);
  EXPECT_EQ(revoke[0].header("Content-Type"), "application/x-www-form-urlencoded");
  // The request names its token in the form, so it carries no bearer header.
  EXPECT_EQ(revoke[0].header("Authorization"), "");
  // The refresh token is the one revoked, not the access token.
  EXPECT_EQ(revoke[0].form(),
            (std::map<std::string, std::string>{{"client_id", "zedodavivir"}, {"token", session.refresh_token}}));
  EXPECT_FALSE(fs::exists(session_file()));
  EXPECT_EQ(log(), "1700000000\tuser_logout\tLogout diminta pengguna.\n");
}

TEST_F(IdentityStatusTest, SignOutWithoutNetworkOrSessionStillSucceeds) {
  sign_in();
  // The revocation cannot reach a server from here on, yet the local file must still go.
  home.environment().set(kIssuerSetting, "https://127.0.0.1:" + std::to_string(test::unused_loopback_port()));
  auto out = logout_identity(app);
  ASSERT_TRUE(out);
  EXPECT_FALSE(fs::exists(session_file()));
  EXPECT_TRUE(clock.sleeps().empty());  // one attempt, no retry
  out = logout_identity(app);           // nobody signed in: no request, a second log line
  ASSERT_TRUE(out);
  const std::string lines = log();
  // Each entry ends with a line break, so counting them counts the sign-outs: one with a session
  // and one without.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2);
}

}  // namespace
}  // namespace tarvoni::commercial
