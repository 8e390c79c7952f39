#pragma once
// Signing in to TikTok Live: a window of its own shows TikTok's login page with a web-view data
// folder of its own (no command channel, no host object, no shell operation, no local files); a
// thread asks that web view every 1.5 s for TikTok's cookies and, once a session cookie is among
// them, stores them through the protected session store, closes the window and hands the session
// to a running manager. The outcome reaches the interface as "tiktok-live-login" events. The
// cookies are never logged and never leave this path but through the protected store.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/app_handle.hpp"
#include "app/remote_windows.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "tiktok/tiktok_live_session.hpp"

namespace tarvoni::tiktok {

inline constexpr std::string_view kLoginWindowLabel = "tiktok-live-login";
inline constexpr std::string_view kLoginEventName = "tiktok-live-login";
inline constexpr std::string_view kLoginWindowTitle = "Hubungkan TikTok Live";
// TikTok's web site. The setting TARVONI_TIKTOK_WEB_ORIGIN replaces it (the end-to-end tests
// point it at a loopback fake): an https origin, or http on 127.0.0.1 or localhost only.
inline constexpr std::string_view kTikTokWebOrigin = "https://www.tiktok.com";
inline constexpr const char* kWebOriginSetting = "TARVONI_TIKTOK_WEB_ORIGIN";
std::string tiktok_web_origin();
// <origin>/login, where the window starts; <origin>/, whose cookies are read.
std::string tiktok_login_page();
std::string tiktok_cookie_address();
inline constexpr std::string_view kWebViewFolderName = "tiktok-live-webview";
inline constexpr std::string_view kWebViewClearMarkerName = "tiktok-live-webview.clear";
inline constexpr const char* kLoginTimedOut = "Waktu login TikTok habis. Coba lagi.";
inline constexpr auto kLoginPollInterval = std::chrono::milliseconds(1500);
inline constexpr std::int64_t kLoginLimitSeconds = 900;

// The login thread's time: tests pass a virtual clock whose sleep moves it on.
struct LoginClock {
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  std::function<void(std::chrono::milliseconds)> sleep = [](std::chrono::milliseconds span) {
    std::this_thread::sleep_for(span);
  };
};

struct LoginEnvironment {
  // Hands the stored session (or none) to a running manager.
  std::function<void()> push_to_manager;
  LoginClock clock;
  // Held by the login thread while it runs (shutdown waits for its holders).
  std::shared_ptr<void> thread_token;
};

// The cookie's domain, leading dots removed and lower-cased, is TikTok's or one below it.
bool filter_tiktok_cookie(std::string_view domain);
// TikTok's cookies with a value, as the session store keeps them.
std::vector<StoredCookie> collect_tiktok_cookies(const std::vector<app::WebCookie>& cookies);
// The cookies to store once the web view holds a signed-in session: TikTok's cookies with a value
// when one of them is a session cookie, else nothing.
std::optional<std::vector<StoredCookie>> signed_in_tiktok_cookies(const std::vector<app::WebCookie>& cookies);

void emit_tiktok_live_status(app::AppHandle& app, std::string_view status,
                             const std::optional<std::string>& message = std::nullopt);

// Opens (or focuses) the login window and starts its thread; answers at once. The window is one
// of the handle's remote windows (app::remote_windows_of).
Status tiktok_live_login(app::AppHandle& app, LoginEnvironment environment);
// The login thread's body (exposed for tests, which run it on their own thread).
void run_tiktok_live_login(app::AppHandle& app, const LoginEnvironment& environment);
// Closes the window, deletes the stored session and the window's web data, tells the manager.
Result<Json> tiktok_live_disconnect(app::AppHandle& app, const std::function<void()>& push_to_manager);

}  // namespace tarvoni::tiktok
