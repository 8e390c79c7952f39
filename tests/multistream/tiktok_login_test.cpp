// TikTok Live login: the cookie rule, the login thread against a scripted window and cookie
// source with a virtual clock (connected, cancelled, timed out), the command's window handling,
// and the disconnect that clears the window's data and tells a running manager.
#include <atomic>
#include <mutex>

#include "manager_fixture.hpp"
#include "multistream/tiktok_session_push.hpp"
#include "tiktok/tiktok_live_login.hpp"

namespace tarvoni::multistream::test {
namespace {

using tiktok::collect_tiktok_cookies;
using tiktok::filter_tiktok_cookie;

// A login window that exists between create and close, and a cookie source the test scripts.
class LoginWindowHandle : public testing::FakeAppHandle, public app::RemoteWindows {
 public:
  using CookieSource = std::function<Result<std::vector<app::WebCookie>>(int poll)>;

  // The login thread learns from this answer that the user closed the window. It takes the lock
  // because tests change the window from their own thread.
  bool has_window(std::string_view label) override {
    std::lock_guard lock(mutex_);
    return open && label == tiktok::kLoginWindowLabel;
  }
  // A scripted error returns before anything is recorded, so `creates` counts just the windows
  // that really opened.
  Status create_remote_window(const app::RemoteWindow& window) override {
    std::lock_guard lock(mutex_);
    if (!create_error.empty()) return fail(create_error);
    open = true;
    ++creates;
    created = window;
    return {};
  }
  Status focus_window(std::string_view) override {
    ++focuses;
    return {};
  }
  // Closes whatever window is open and ignores the label. Tests call it to play the user, and the
  // login calls it when it is done, so `closes` counts both.
  Status close_window(std::string_view) override {
    std::lock_guard lock(mutex_);
    open = false;
    ++closes;
    return {};
  }
  // Polls are numbered from 1. The script runs after the lock is released, because the mutex is
  // not recursive and a script that called back into this window would deadlock.
  Result<std::vector<app::WebCookie>> window_cookies(std::string_view, std::string_view address) override {
    int poll = 0;
    {
      std::lock_guard lock(mutex_);
      poll = ++polls;
      cookie_address = std::string(address);
    }
    return cookies ? cookies(poll) : std::vector<app::WebCookie>{};
  }
  // Counted before the scripted failure, so a failed attempt shows in `clears` as well.
  Status clear_window_data(std::string_view) override {
    ++clears;
    if (clear_fails) return fail("clear failed");
    return {};
  }
  Status navigate_window(std::string_view, std::string_view address) override {
    std::lock_guard lock(mutex_);
    navigations.emplace_back(address);
    return {};
  }

  // The statuses in the order they were emitted, with events of other names left out.
  std::vector<std::string> statuses() {
    std::vector<std::string> found;
    for (const auto& event : events_snapshot())
      if (event.name == tiktok::kLoginEventName) found.push_back(event.payload["status"].get<std::string>());
    return found;
  }
  // Stays a null value when no login event was emitted.
  Json last_login_event() {
    Json last;
    for (const auto& event : events_snapshot())
      if (event.name == tiktok::kLoginEventName) last = event.payload;
    return last;
  }

  // Guards the window state and the plain counters, which the login thread changes while a test
  // waits. The two atomic counters are changed without it.
  std::mutex mutex_;
  bool open = false;
  int creates = 0, closes = 0, polls = 0;
  std::atomic<int> focuses{0}, clears{0};
  bool clear_fails = false;
  std::string create_error;
  app::RemoteWindow created;
  std::string cookie_address;
  std::vector<std::string> navigations;
  // Set before a login starts, since the login thread reads it without the lock. Left empty, each
  // poll finds no cookies.
  CookieSource cookies;
};

// Time that moves only when the login thread sleeps; `on_sleep` runs after each sleep.
struct VirtualClock {
  std::atomic<std::int64_t> now_ms{0};
  std::function<void(std::int64_t)> on_sleep;
  // Both functions hold a pointer to this object, so it has to outlive the login thread.
  tiktok::LoginClock clock() {
    return {[this] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(now_ms.load())); },
            [this](std::chrono::milliseconds span) {
              // The time moves on first and the hook then sees the new time, so a hook can act at
              // an exact moment, such as closing the window at 6000 ms. No real time passes.
              now_ms += span.count();
              if (on_sleep) on_sleep(now_ms.load());
            }};
  }
};

// The domain has no default, so each cookie states its site or passes nullopt for a cookie that
// came without one.
app::WebCookie cookie(std::string name, std::string value, std::optional<std::string> domain,
                      std::optional<std::string> path = "/", std::optional<bool> secure = true,
                      std::optional<std::int64_t> expires = std::nullopt) {
  return {std::move(name), std::move(value), std::move(domain), std::move(path), secure, expires};
}

TEST(TikTokCookies, TheDomainRuleAndTheKeptRecords) {
  // Leading dots are dropped and case is ignored, then the name must be tiktok.com or end in
  // ".tiktok.com". The dot in that ending is what keeps "nottiktok.com" out. "..." is empty once
  // its dots are gone.
  const std::vector<std::pair<std::string, bool>> domains{
      {"tiktok.com", true},
      {".tiktok.com", true},
      {"..WWW.TikTok.COM", true},
      {"m.tiktok.com", true},
      {"nottiktok.com", false},
      {"tiktok.com.evil.test", false},
      {"", false},
      {"...", false},
      {"example.com", false},
  };
  for (const auto& [domain, belongs] : domains) EXPECT_EQ(filter_tiktok_cookie(domain), belongs) << domain;

  // Eight cookies go in and three come out. The one from another site, the one with an empty value
  // and the three with broken bytes in the value, name or path are left out.
  const auto records = collect_tiktok_cookies({
      cookie("sessionid", "abc", ".tiktok.com", "/", true, 1900000000),
      cookie("sessionid", "elsewhere", "evil.test"),
      cookie("sid_tt", "", ".tiktok.com"),
      cookie("tt_csrf", "x", std::nullopt, std::nullopt, std::nullopt),
      cookie("msToken", "y", "www.TikTok.com", "/live", false),
      // Bytes that are not UTF-8 cannot be stored as JSON text: such a cookie is left out.
      cookie("odin_tt", "\xff\xfe", ".tiktok.com"),
      cookie("tt\xc3", "z", ".tiktok.com"),
      cookie("ttwid", "w", ".tiktok.com", "/\x80"),
  });
  ASSERT_EQ(records.size(), 3u);
  // A given domain loses its leading dot when stored, unlike the default filled in for a missing
  // one, which keeps it.
  EXPECT_EQ(records[0].domain, "tiktok.com");
  EXPECT_EQ(records[0].expires, 1900000000);
  // Without domain, path or Secure: TikTok's domain with its dot, "/" and true; no expiry.
  EXPECT_EQ(records[1].name, "tt_csrf");
  EXPECT_EQ(records[1].domain, ".tiktok.com");
  EXPECT_EQ(records[1].path, "/");
  EXPECT_TRUE(records[1].secure);
  EXPECT_FALSE(records[1].expires);
  // The domain is compared without regard to case but stored as it was given.
  EXPECT_EQ(records[2].domain, "www.TikTok.com");
  EXPECT_EQ(records[2].path, "/live");
  EXPECT_FALSE(records[2].secure);
}

class TikTokLoginTest : public ::testing::Test {
 protected:
  fs::path data_dir() { return home.local_app_data() / "com.obrelu.zedodavivir"; }
  // The entry taken from the tally travels with the environment into the login thread, which is
  // how the tally knows that the login still runs.
  tiktok::LoginEnvironment environment() {
    return {[this] { ++pushes; }, clock.clock(), threads->enter()};
  }
  // The login thread uses the window, the clock and the push counter of this fixture. Waiting here
  // keeps them alive until it has finished.
  void TearDown() override { EXPECT_TRUE(threads->wait_idle(std::chrono::seconds(10))); }
  std::shared_ptr<processing::JobThreadTally> threads = std::make_shared<processing::JobThreadTally>();
  testing::TempHome home;
  LoginWindowHandle app;
  VirtualClock clock;
  std::atomic<int> pushes{0};
};

TEST_F(TikTokLoginTest, ASignedInProfileIsCapturedStoredAndPushed) {
  // A failed poll does not end the login, and neither does a TikTok cookie that is not a session
  // cookie. The third poll brings "sessionid_ss", which completes it.
  app.cookies = [](int poll) -> Result<std::vector<app::WebCookie>> {
    if (poll == 1) return fail("not ready");
    if (poll == 2) return std::vector<app::WebCookie>{cookie("tt_csrf", "x", ".tiktok.com")};
    return std::vector<app::WebCookie>{cookie("tt_csrf", "x", ".tiktok.com"),
                                       cookie("sessionid_ss", "s", ".tiktok.com"),
                                       cookie("other", "o", ".example.com")};
  };
  ASSERT_TRUE(tiktok::tiktok_live_login(app, environment()));
  EXPECT_EQ(app.created.label, "tiktok-live-login");
  EXPECT_EQ(app.created.title, "Hubungkan TikTok Live");
  EXPECT_EQ(app.created.address, "https://www.tiktok.com/login");
  EXPECT_EQ(app.created.data_dir, data_dir() / "tiktok-live-webview");
  EXPECT_EQ(app.created.width, 480);
  EXPECT_EQ(app.created.height, 760);
  // The call above returns while the login goes on in its own thread, so the end is waited for.
  ASSERT_TRUE(testing::eventually([&] { return app.statuses().size() == 2; }));
  EXPECT_EQ(app.statuses(), (std::vector<std::string>{"waiting", "connected"}));
  EXPECT_EQ(app.last_login_event(), Json({{"status", "connected"}, {"message", nullptr}}));
  EXPECT_EQ(app.polls, 3);
  // Each poll comes after a sleep of 1500 ms, so three polls end at 4500.
  EXPECT_EQ(clock.now_ms.load(), 4500);
  EXPECT_EQ(app.cookie_address, "https://www.tiktok.com/");
  // Checked right after the "connected" event without waiting, so the window must be closed, the
  // session stored and the push made before that event goes out.
  EXPECT_FALSE(app.open);
  EXPECT_EQ(pushes.load(), 1);
  EXPECT_EQ(tiktok::load_tiktok_live_session()["connected"], true);
  // Every TikTok cookie of that poll is stored, nothing of another site.
  const Json command = tiktok::build_set_tiktok_session_command();
  ASSERT_EQ(command["cookies"].size(), 2u);
  EXPECT_EQ(command["cookies"][1]["name"], "sessionid_ss");
}

TEST_F(TikTokLoginTest, ClosingTheWindowCancelsAndKeepsTheStoredSession) {
  // An earlier session with saved_at 7, which makes any overwrite visible in the last check.
  ASSERT_TRUE(tiktok::save_tiktok_live_session({{"sessionid", "old", "tiktok.com", "/", true, std::nullopt}}, 7));
  // The login loop is called directly here, without the command that opens the window, so the test
  // has to mark it open.
  app.open = true;
  clock.on_sleep = [&](std::int64_t now) {
    if (now >= 6000) (void)app.close_window("tiktok-live-login");
  };
  tiktok::run_tiktok_live_login(app, environment());
  // There is no "waiting" here: that status comes from the command that opens the window, not from
  // the loop.
  EXPECT_EQ(app.statuses(), std::vector<std::string>{"cancelled"});
  EXPECT_EQ(app.last_login_event()["message"], nullptr);
  EXPECT_EQ(clock.now_ms.load(), 6000);  // seen at the poll right after the close
  EXPECT_EQ(pushes.load(), 0);
  EXPECT_EQ(tiktok::load_tiktok_live_session(), Json({{"connected", true}, {"saved_at", 7}}));
}

TEST_F(TikTokLoginTest, AfterNineHundredSecondsTheLoginFailsWithoutLookingAtCookies) {
  app.open = true;
  // A session cookie that only appears in the poll at the limit is not captured.
  app.cookies = [&](int) -> Result<std::vector<app::WebCookie>> {
    // The time limit is checked before the cookies are read, so this late cookie is never handed
    // out.
    if (clock.now_ms.load() >= 900000) return std::vector<app::WebCookie>{cookie("sessionid", "late", ".tiktok.com")};
    return std::vector<app::WebCookie>{};
  };
  // Runs in the test's own thread, and the virtual clock makes the fifteen minutes pass at once.
  tiktok::run_tiktok_live_login(app, environment());
  EXPECT_EQ(app.last_login_event(), Json({{"status", "failed"}, {"message", "Waktu login TikTok habis. Coba lagi."}}));
  EXPECT_EQ(clock.now_ms.load(), 900000);
  // 900000 ms is 600 sleeps of 1500 ms. The first 599 are each followed by a look at the cookies,
  // and the last one meets the limit instead.
  EXPECT_EQ(app.polls, 599);
  EXPECT_FALSE(app.open);
  EXPECT_EQ(tiktok::load_tiktok_live_session()["connected"], false);
}

TEST_F(TikTokLoginTest, ASecondLoginFocusesTheWindowAndAFailedOpenSaysWhy) {
  // An open window means a login is already under way. The second call only brings it to the front
  // and starts neither another window nor another round of events.
  app.open = true;
  ASSERT_TRUE(tiktok::tiktok_live_login(app, environment()));
  EXPECT_EQ(app.focuses.load(), 1);
  EXPECT_EQ(app.creates, 0);
  EXPECT_TRUE(app.statuses().empty());

  app.open = false;
  // The reason is appended to the message. "waiting" is not emitted, because it is sent only once
  // the window exists.
  app.create_error = "no display";
  auto refused = tiktok::tiktok_live_login(app, environment());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Jendela login TikTok tidak dapat dibuka: no display");
  EXPECT_TRUE(app.statuses().empty());
}

TEST_F(TikTokLoginTest, AMarkerWhoseProfileCanGoIsDroppedBeforeTheWindowOpens) {
  const fs::path web = data_dir() / "tiktok-live-webview";
  // The marker says that the old profile still has to be removed. It lies beside the folder, so it
  // survives if the folder cannot be deleted.
  const fs::path marker = data_dir() / "tiktok-live-webview.clear";
  // The folder goes at the start: the login opens TikTok's page at once and the marker is gone.
  testing::write_text(web / "cookies.sqlite", "old profile");
  testing::write_text(marker, "");
  app.cookies = [](int) -> Result<std::vector<app::WebCookie>> { return fail("no"); };
  // The cookie source keeps failing, so the login would run on to its time limit. Closing the
  // window after the first sleep ends it early.
  clock.on_sleep = [&](std::int64_t) { (void)app.close_window("tiktok-live-login"); };
  ASSERT_TRUE(tiktok::tiktok_live_login(app, environment()));
  EXPECT_EQ(app.created.address, "https://www.tiktok.com/login");
  EXPECT_FALSE(fs::exists(web));
  EXPECT_FALSE(fs::exists(marker));
  // Deleting the folder was enough, so the window did not have to clear its own data.
  EXPECT_EQ(app.clears.load(), 0);
  ASSERT_TRUE(testing::eventually([&] { return app.statuses().size() == 2; }));
}

TEST_F(TikTokLoginTest, TheWebOriginSettingTakesOnlyHttpsOrLoopback) {
  // Plain http is accepted for the local machine only, and a setting with a path or a user name is
  // refused. A lone trailing slash is dropped. Whatever is refused falls back to TikTok's own
  // address.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"", "https://www.tiktok.com"},
      {"http://127.0.0.1:8123", "http://127.0.0.1:8123"},
      {"http://localhost:9/", "http://localhost:9"},
      {"https://tiktok.example.test", "https://tiktok.example.test"},
      {"http://example.test", "https://www.tiktok.com"},
      {"http://127.0.0.1:8123/other", "https://www.tiktok.com"},
      {"https://user:pw@tiktok.example.test", "https://www.tiktok.com"},
      {"file:///tmp", "https://www.tiktok.com"},
      {"not an address", "https://www.tiktok.com"},
  };
  for (const auto& [setting, origin] : cases) {
    // The setting is read on each call, so a change takes effect without a restart.
    home.environment().set("TARVONI_TIKTOK_WEB_ORIGIN", setting);
    EXPECT_EQ(tiktok::tiktok_web_origin(), origin) << setting;
  }
  home.environment().set("TARVONI_TIKTOK_WEB_ORIGIN", "http://127.0.0.1:8123");
  EXPECT_EQ(tiktok::tiktok_login_page(), "http://127.0.0.1:8123/login");
  EXPECT_EQ(tiktok::tiktok_cookie_address(), "http://127.0.0.1:8123/");
}

TEST_F(TikTokLoginTest, DisconnectWithoutASessionSucceeds) {
  auto answered = tiktok::tiktok_live_disconnect(app, [this] { ++pushes; });
  ASSERT_TRUE(answered) << answered.error();
  EXPECT_EQ(*answered, Json({{"connected", false}, {"saved_at", nullptr}}));
  // The push is made even though nothing was stored, so a running manager is told in any case. No
  // window is open, so there is no window data to clear.
  EXPECT_EQ(pushes.load(), 1);
  EXPECT_EQ(app.clears.load(), 0);
}

class TikTokDisconnectTest : public ManagerBench {};

TEST_F(TikTokDisconnectTest, DisconnectClearsTheWindowAndTheFilesAndTellsTheManager) {
  LoginWindowHandle window;
  window.open = true;
  ASSERT_TRUE(tiktok::save_tiktok_live_session({{"sessionid", "s", "tiktok.com", "/", true, std::nullopt}}, 9));
  testing::write_text(data_dir() / "tiktok-live-webview" / "cookies.sqlite", "profile");
  ASSERT_TRUE(ensure_multistream_manager(environment(), home.videos() / "Zedodavivir"));
  // The new manager was handed the stored session first.
  ASSERT_TRUE(testing::eventually([&] { return command_lines().size() >= 1; }));
  EXPECT_EQ(command_lines()[0]["command"], "set_tiktok_session");
  EXPECT_EQ(command_lines()[0]["cookies"][0]["value"], "s");

  // The push reads the stored session when it runs. It must come after the files are removed, or
  // the manager would be handed the old cookies again.
  auto answered = tiktok::tiktok_live_disconnect(window, [this] { push_tiktok_session_to_manager(*ms); });
  ASSERT_TRUE(answered) << answered.error();
  EXPECT_EQ(*answered, Json({{"connected", false}, {"saved_at", nullptr}}));
  EXPECT_EQ(window.clears.load(), 1);
  EXPECT_EQ(window.closes, 1);
  // The session, the browser profile and the marker all have to go; a marker left behind would
  // make the next login clean up again.
  EXPECT_FALSE(fs::exists(data_dir() / "tiktok-live-session.dpapi"));
  EXPECT_FALSE(fs::exists(data_dir() / "tiktok-live-webview"));
  EXPECT_FALSE(fs::exists(data_dir() / "tiktok-live-webview.clear"));
  ASSERT_TRUE(testing::eventually([&] { return command_lines().size() >= 2; }));
  // The cookies are sent as an explicit null, which tells the manager to drop the session it was
  // given at its start.
  EXPECT_EQ(command_lines()[1], Json({{"command", "set_tiktok_session"}, {"cookies", nullptr}}));
}

TEST_F(TikTokDisconnectTest, NoManagerNoPush) {
  // Pushing without a manager does nothing and does not launch one; a later manager gets the
  // stored session when it starts.
  push_tiktok_session_to_manager(*ms);
  EXPECT_FALSE(manager_running());
  EXPECT_TRUE(record().empty());
}

}  // namespace
}  // namespace tarvoni::multistream::test
