// The account service's contract replayed through the host's commands: each command reached by
// name through the program's dispatcher, and the request the fake service recorded (method, path,
// query, content type, body), its answer passed through unchanged.
#include <gtest/gtest.h>

#include "account_fixture.hpp"
#include "states/managed_states.hpp"
#include "commands/dispatch_helpers.hpp"
#include "commands/dispatcher.hpp"
#include "commercial/identity_state.hpp"
#include "updates/update_state.hpp"
#include "support/recorded_output.hpp"
#include "support/slowness.hpp"

#include <future>
#include <thread>

namespace tarvoni::commercial {
namespace {

using test::FakeReply;
using testing::call;

// Puts the program's dispatcher on top of the account fixture, so that a test can call a command
// by name and then read from `service` which requests it caused.
class AccountCommands : public testing::AccountTest {
 protected:
  states::ManagedStates states = states::create_managed_states();
  // Built from `app` and `states`, so it must stay declared after `states`: members are
  // constructed in the order of declaration and destroyed in reverse.
  commands::CommandDispatcher dispatcher{app, states};
};

// Each case queues one reply, runs one command and compares the single recorded request with the
// row. A new connection command needs only a new row here.
TEST_F(AccountCommands, EachConnectionCommandSendsItsRequestAndAnswersTheReplyUnchanged) {
  struct Case {
    std::string command;
    Json args;
    std::string method;
    std::string target;  // path and query as sent
    std::string body;    // empty: no body
  };
  // Instagram and Facebook logins both go to `meta`. Only platform instagram with the provider
  // spelled exactly "instagram" goes to its own path; null, "Instagram" or platform facebook stay
  // with `meta`. Choosing a target uses the platform's own name instead. Query values are
  // form-encoded, so "a b/c" is sent as "a+b%2Fc" and "a b&c" as "a+b%26c", while an empty id is
  // still sent, as `account_id=`. POST requests with nothing to say carry "{}"; GET and DELETE
  // carry no body.
  const std::vector<Case> cases = {
      {"get_social_connection_status", {{"platform", "x"}}, "GET", "/zedodavivir/social/x/status", ""},
      {"begin_social_login", {{"platform", "instagram"}}, "POST", "/zedodavivir/social/meta/connect", "{}"},
      {"begin_social_login",
       {{"platform", "instagram"}, {"provider", nullptr}},
       "POST",
       "/zedodavivir/social/meta/connect",
       "{}"},
      {"begin_social_login",
       {{"platform", "instagram"}, {"provider", "Instagram"}},
       "POST",
       "/zedodavivir/social/meta/connect",
       "{}"},
      {"begin_social_login",
       {{"platform", "instagram"}, {"provider", "instagram"}},
       "POST",
       "/zedodavivir/social/instagram/connect",
       "{}"},
      {"begin_social_login",
       {{"platform", "facebook"}, {"provider", "instagram"}},
       "POST",
       "/zedodavivir/social/meta/connect",
       "{}"},
      {"select_social_target",
       {{"platform", "instagram"}, {"targetId", "t 1"}},
       "POST",
       "/zedodavivir/social/instagram/target",
       R"({"target_id":"t 1"})"},
      {"select_social_target",
       {{"platform", "facebook"}, {"targetId", "p"}},
       "POST",
       "/zedodavivir/social/facebook/target",
       R"({"target_id":"p"})"},
      {"disconnect_social",
       {{"platform", "facebook"}, {"accountId", "c/1"}, {"via", "instagram"}},
       "DELETE",
       "/zedodavivir/social/meta/connection?account_id=c%2F1",
       ""},
      {"disconnect_social",
       {{"platform", "x"}, {"accountId", ""}},
       "DELETE",
       "/zedodavivir/social/x/connection?account_id=",
       ""},
      {"confirm_x_premium",
       {{"accountId", "a b/c"}},
       "POST",
       "/zedodavivir/social/x/confirm-premium?account_id=a+b%2Fc",
       "{}"},
      {"begin_tiktok_login", Json::object(), "POST", "/zedodavivir/social/tiktok/connect", "{}"},
      {"get_tiktok_connection_status", Json::object(), "GET", "/zedodavivir/social/tiktok/status", ""},
      {"get_tiktok_creator_info",
       {{"accountId", "a b&c"}},
       "POST",
       "/zedodavivir/social/tiktok/creator-info?account_id=a+b%26c",
       "{}"},
      {"disconnect_tiktok", {{"accountId", ""}}, "DELETE", "/zedodavivir/social/tiktok/connection?account_id=", ""},
      {"begin_youtube_login", Json::object(), "POST", "/zedodavivir/social/youtube/connect", "{}"},
      {"get_youtube_connection_status", Json::object(), "GET", "/zedodavivir/social/youtube/status", ""},
      {"disconnect_youtube",
       {{"channelId", "UC x"}},
       "DELETE",
       "/zedodavivir/social/youtube/connection?channel_id=UC+x",
       ""},
  };
  const auto session = sign_in();
  int n = 0;
  for (const auto& c : cases) {
    // Drops what the sign-in and the earlier cases recorded, so that the count of one below speaks
    // for this command alone.
    service.clear_requests();
    // Replies are queued by path without the query. For a target with no '?', find gives npos and
    // substr keeps the whole string.
    const std::string path = c.target.substr(0, c.target.find('?'));
    // The running number makes each reply different, so an answer belonging to another case would
    // not compare equal.
    const Json reply{{"n", ++n}, {"auth_url", "https://platform.example/auth"}};
    service.queue_json(c.method, path, 200, reply);
    auto answer = call(dispatcher, c.command, c.args);
    ASSERT_TRUE(answer) << c.command << ": " << answer.error();
    // Compared as parsed JSON, so spacing and the order of keys do not matter here.
    EXPECT_EQ(Json::parse(*answer), reply) << c.command;
    const auto sent = service.requests();
    // Fatal on purpose: sent[0] below may only be read if there is a request.
    ASSERT_EQ(sent.size(), 1u) << c.command;
    EXPECT_EQ(sent[0].method, c.method) << c.command;
    EXPECT_EQ(sent[0].target, c.target) << c.command;
    EXPECT_EQ(sent[0].body, c.body) << c.command;
    // The content type goes with the body: application/json even for a bare "{}", and empty for
    // the GET and DELETE rows.
    EXPECT_EQ(sent[0].header("Content-Type"), c.body.empty() ? "" : "application/json") << c.command;
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer " + session.access_token) << c.command;
  }
}

// Nobody signs in here. Only the TikTok status row, whose arguments are in order, gets the login
// message; the other rows get their own message first, so their arguments are judged before the
// session is.
TEST_F(AccountCommands, RefusalsComeBeforeAnyRequest) {
  struct Case {
    std::string command;
    Json args;
    std::string error;
  };
  // Platform names are neither trimmed nor folded: "X" and " x" are both refused. "tiktok" is
  // refused too, as it has commands of its own. A publish id of blanks counts as none. In the last
  // row both the file and the platform are wrong, and the platform is the one reported. A key
  // missing at the top level and a field missing inside `options` have different texts.
  const std::vector<Case> cases = {
      {"get_social_connection_status", {{"platform", "X"}}, "Platform publikasi tidak valid."},
      {"get_social_connection_status", {{"platform", "tiktok"}}, "Platform publikasi tidak valid."},
      {"begin_social_login", {{"platform", " x"}}, "Platform publikasi tidak valid."},
      {"select_social_target", {{"platform", "x"}, {"targetId", "t"}}, "Akun X tidak memakai pilihan target."},
      {"disconnect_social",
       {{"platform", "x"}},
       "invalid args `accountId` for command `disconnect_social`: command disconnect_social missing required key "
       "accountId"},
      {"disconnect_tiktok",
       {{"accountId", 5}},
       "invalid args `accountId` for command `disconnect_tiktok`: invalid type: integer `5`, expected a string"},
      {"get_tiktok_connection_status", Json::object(), "Login diperlukan."},
      {"publish_social_video",
       {{"itemId", "i"}, {"filePath", "/x.mp4"}},
       "invalid args `options` for command `publish_social_video`: command publish_social_video missing required key "
       "options"},
      {"publish_social_video",
       {{"options", {{"itemId", "i"}}}},
       "invalid args `options` for command `publish_social_video`: missing field `filePath`"},
      {"publish_tiktok_video",
       {{"options", {{"itemId", "i"}, {"intentKey", 1}}}},
       "invalid args `options` for command `publish_tiktok_video`: invalid type: integer `1`, expected a string"},
      {"poll_tiktok_publish", {{"publishId", "   "}, {"mode", "direct"}}, "Sesi publikasi TikTok tidak valid."},
      {"poll_tiktok_publish", {{"publishId", "p"}, {"mode", "Direct"}}, "Sesi publikasi TikTok tidak valid."},
      {"validate_social_media",
       {{"filePath", "/nope.mp4"}, {"platform", "YouTube"}},
       "Platform publikasi tidak valid."},
  };
  for (const auto& c : cases) {
    auto answer = call(dispatcher, c.command, c.args);
    ASSERT_FALSE(answer) << c.command;
    EXPECT_EQ(answer.error(), c.error) << c.command;
  }
  // Looked at once after the loop, since nothing clears the record in between: a request from any
  // of the cases would show up here.
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(AccountCommands, AnUpdateIsNotAppliedWhileASocialUploadRuns) {
  sign_in();
  const auto clip = home.dir().write_file("clip.mp4", std::string(64, 'v'));
  // The service answers the upload's first request only after a while: the upload is under way.
  service.queue(
      "POST", "/zedodavivir/social/publish/init",
      {.status = 200, .body = Json{{"status", "published"}}.dump(), .delay = std::chrono::milliseconds(1500)});
  // Shared with the callback, which keeps its own reference. If an ASSERT below leaves the test
  // early, the upload can still deliver its answer into a live promise.
  auto published = std::make_shared<std::promise<Result<std::string>>>();
  // Dispatched directly because call() hands back the finished answer, and this test has to act
  // while the upload is still open.
  dispatcher.dispatch("publish_social_video",
                      {{"options",
                        {{"itemId", "i"},
                         {"filePath", clip.string()},
                         {"platform", "x"},
                         {"accountId", "a"},
                         {"title", "t"},
                         {"description", "d"},
                         {"durationSec", 10}}}},
                      [published](Result<std::string> answer) { published->set_value(std::move(answer)); });
  // Waits for the request itself rather than for a fixed time. The limit of 20 seconds turns an
  // upload that never starts into the failure below instead of an endless loop. The apply then has
  // to be made within the 1500 ms for which the reply is held back.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (service.requests().empty() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_FALSE(service.requests().empty()) << "the upload never reached the service";

  // A verified release of the same, much newer version gets the apply past the version checks, so
  // that the running upload is what refuses it. The lock taken here is a temporary and is released
  // before the dispatcher is called.
  states.update->progress.lock().value()->verified_release = updates::VerifiedRelease{.version = "9.0.0"};
  EXPECT_EQ(call(dispatcher, "apply_update", {{"stagingPath", "/tmp"}, {"version", "9.0.0"}}).error(),
            "Update siap, tetapi Tarvoni masih menjalankan proses aktif. Terapkan setelah download, render, Quality "
            "Gate, GPU setup, merge, dan Multi-Stream selesai.");
  // Taking the future this late loses nothing: the promise keeps an answer that was set earlier.
  auto answer = published->get_future();
  ASSERT_EQ(answer.wait_for(tarvoni::testing::scaled(std::chrono::seconds(20))), std::future_status::ready);
  EXPECT_TRUE(answer.get()) << "the upload itself goes on";
  // Once it has ended the apply gets past the idle check (here to the staging folder).
  EXPECT_NE(call(dispatcher, "apply_update", {{"stagingPath", "/tmp"}, {"version", "9.0.0"}}).error().substr(0, 12),
            "Update siap,");
}

// Before any sign-in the upload page still reads the YouTube connection: the answer is recorded
// for the page walk's stand-in host ({"answer": ...} or {"error": "..."}).
TEST_F(AccountCommands, YouTubeStatusBeforeASignIn) {
  auto status = call(dispatcher, "get_youtube_connection_status", Json::object());
  // The answer is parsed before it is wrapped, so it is recorded as nested JSON and not as one
  // quoted string.
  const Json recorded = status ? Json{{"answer", Json::parse(*status)}} : Json{{"error", status.error()}};
  testing::expect_recorded_value(recorded, "youtube_connection_status_signed_out");
}

// A 404 means "not offered" only for YouTube and only with the JSON detail "Not Found". The status
// command then succeeds with a disabled connection that carries the message, while the login fails
// with that message.
TEST_F(AccountCommands, YouTubePathsTheServiceDoesNotOfferSaySo) {
  sign_in();
  const std::string unsupported =
      "Server Tarvoni belum mendukung upload YouTube. Perbarui backend Identity lalu coba lagi.";
  service.queue_json("GET", "/zedodavivir/social/youtube/status", 404, Json{{"detail", "Not Found"}});
  auto status = call(dispatcher, "get_youtube_connection_status", Json::object());
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, R"({"connected":false,"enabled":false,"message":")" + unsupported + "\"}");

  service.queue_json("POST", "/zedodavivir/social/youtube/connect", 404, Json{{"detail", "Not Found"}});
  EXPECT_EQ(call(dispatcher, "begin_youtube_login", Json::object()).error(), unsupported);
  // The same status with an empty body is an ordinary failure: with no detail to show, the text
  // falls back to the HTTP status line.
  service.queue("POST", "/zedodavivir/social/youtube/connect", {.status = 404, .body = ""});
  EXPECT_EQ(call(dispatcher, "begin_youtube_login", Json::object()).error(),
            "Memulai login YouTube gagal: HTTP 404 Not Found");
  // TikTok gets the very reply that YouTube's status turned into a disabled connection, and here
  // it stays an error with the service's detail in it.
  service.queue_json("GET", "/zedodavivir/social/tiktok/status", 404, Json{{"detail", "Not Found"}});
  EXPECT_EQ(call(dispatcher, "get_tiktok_connection_status", Json::object()).error(),
            "Membaca koneksi TikTok gagal: Not Found");
}

TEST_F(AccountCommands, SingleAttemptCommandsRefreshOnlyAfterA401AndNeverRetry) {
  sign_in(/*age=*/3500);  // stale: sent unchanged first
  // The first 401 leads to one token request and a second DELETE with a new token. The second 401
  // is final, and its detail, "tetap ditolak", is the one reported. The differing details show
  // which of the replies reached the caller.
  service.queue_json("DELETE", "/zedodavivir/social/youtube/connection", 401, Json{{"detail", "kedaluwarsa"}});
  service.queue_json("DELETE", "/zedodavivir/social/youtube/connection", 401, Json{{"detail", "tetap ditolak"}});
  EXPECT_EQ(call(dispatcher, "disconnect_youtube", Json{{"channelId", "c"}}).error(),
            "Memutus koneksi YouTube gagal: tetap ditolak");
  const auto deletes = service.requests_to("DELETE", "/zedodavivir/social/youtube/connection");
  ASSERT_EQ(deletes.size(), 2u);
  EXPECT_EQ(deletes[0].header("Authorization"), "Bearer access-a");
  EXPECT_NE(deletes[1].header("Authorization"), "Bearer access-a");
  EXPECT_EQ(service.count("POST", "/token"), 1u);

  // A 503 brings no second attempt for this command, unlike the YouTube login below. The counts
  // run over the whole test, which works because each part uses a path of its own.
  service.queue("POST", "/zedodavivir/social/tiktok/connect", {.status = 503});
  EXPECT_EQ(call(dispatcher, "begin_tiktok_login", Json::object()).error(),
            "Memulai login TikTok gagal: HTTP 503 Service Unavailable");
  EXPECT_EQ(service.count("POST", "/zedodavivir/social/tiktok/connect"), 1u);
  // Only one 503 is queued. This login does try again, the second request meets no queued failure,
  // and the command succeeds after two requests.
  service.queue("POST", "/zedodavivir/social/youtube/connect", {.status = 503});
  ASSERT_TRUE(call(dispatcher, "begin_youtube_login", Json::object()));
  EXPECT_EQ(service.count("POST", "/zedodavivir/social/youtube/connect"), 2u);

  // A success status is not enough: an empty body is not valid JSON, so the command reports an
  // invalid response.
  service.queue("DELETE", "/zedodavivir/social/tiktok/connection", {.status = 200, .body = ""});
  EXPECT_EQ(call(dispatcher, "disconnect_tiktok", Json{{"accountId", "a"}}).error(),
            "Memutus koneksi TikTok gagal: respons server tidak valid.");
}

TEST_F(AccountCommands, StatusAndSignOutThroughTheDispatcher) {
  // Compared as raw text, so the order of the keys and the explicit nulls are part of what is
  // checked.
  EXPECT_EQ(*call(dispatcher, "get_identity_status", Json::object()),
            R"({"enabled":true,"authenticated":false,"mode":"login-required","user_id":null,"email":null,)"
            R"("display_name":null,"has_phone":false,"message":"Login diperlukan."})");
  sign_in();
  const auto online = Json::parse(*call(dispatcher, "get_identity_status", Json::object()));
  EXPECT_EQ(online["mode"], "online");
  EXPECT_EQ(online["user_id"], "user-1");
  const auto out = Json::parse(*call(dispatcher, "logout_identity", Json::object()));
  EXPECT_EQ(out["message"], "Anda telah logout dari perangkat ini.");
  EXPECT_EQ(service.count("POST", "/revoke"), 1u);
  // Cancelling with no sign-in under way answers null and must leave the flag down, so that
  // nothing of it stays behind for a later sign-in.
  EXPECT_EQ(*call(dispatcher, "cancel_identity_login", Json::object()), "null");
  EXPECT_FALSE(states.identity->cancel->load());
}

TEST_F(AccountCommands, TheAccountServiceAddressIsTheConfiguredOne) {
  auto answer = call(dispatcher, "get_account_service_address", Json::object());
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, Json(service.issuer()).dump());
  // The same checks as the sign-in: a plain-HTTP service is refused with the sign-in's message.
  home.environment().set(kIssuerSetting, "http://127.0.0.1:9");
  // The setting changed after the first call and the same dispatcher now refuses, so the address
  // is read anew for each call; a value kept from the first one would fail here.
  EXPECT_EQ(call(dispatcher, "get_account_service_address", Json::object()).error(),
            "IDENTITY_ISSUER harus HTTPS di production.");
}

}  // namespace
}  // namespace tarvoni::commercial
