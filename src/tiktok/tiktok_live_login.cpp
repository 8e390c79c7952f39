/*
 * Runs the TikTok sign-in from window to stored session, and its undoing. A login opens the window
 * under a mutex and starts a detached thread, which polls until the window is gone, the time is up
 * or a session cookie appears. Cookies are filtered and normalised before the session store gets
 * them. Disconnecting and logging in also share a marker file: it says that an old web profile
 * could not be deleted, and the next login has to wipe that profile before showing the login page.
 */
#include "tiktok/tiktok_live_login.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>

#include "core/url.hpp"
#include "core/utf8.hpp"

namespace tarvoni::tiktok {

namespace fs = std::filesystem;

namespace {

// The error_code overload does not throw; a path that cannot be examined counts as absent.
bool path_exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

// A tree that does not exist counts as removed, because remove_all reports no error for it.
bool remove_tree(const fs::path& path) {
  std::error_code error;
  fs::remove_all(path, error);
  return !error;
}

bool remove_file(const fs::path& path) {
  std::error_code error;
  fs::remove(path, error);
  return !error;
}

// Two logins at once would both find no window; the second is to focus the first one's.
std::mutex& login_open_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

std::string tiktok_web_origin() {
  const char* setting = std::getenv(kWebOriginSetting);
  if (!setting || !*setting) return std::string(kTikTokWebOrigin);
  auto url = parse_web_url(setting);
  const bool loopback = url && url->host && (*url->host == "127.0.0.1" || *url->host == "localhost");
  // Only a bare origin is accepted. A setting with credentials, a query, a fragment or a path
  // beyond "/" is ignored as a whole, not trimmed, and the built-in origin is used.
  const bool usable = url && url->host && !url->has_credentials && !url->has_query && !url->has_fragment &&
                      (url->path.empty() || url->path == "/") &&
                      (url->scheme == "https" || (url->scheme == "http" && loopback));
  if (!usable) return std::string(kTikTokWebOrigin);
  return url->scheme + "://" + *url->host + (url->port ? ":" + std::to_string(*url->port) : std::string());
}

std::string tiktok_login_page() { return tiktok_web_origin() + "/login"; }
std::string tiktok_cookie_address() { return tiktok_web_origin() + "/"; }

bool filter_tiktok_cookie(std::string_view domain) {
  while (!domain.empty() && domain.front() == '.') domain.remove_prefix(1);
  const std::string lowered = ascii_lower(domain);
  if (lowered.empty()) return false;
  const std::string_view own = kTikTokCookieDomain;
  if (lowered == own) return true;
  return lowered.size() > own.size() + 1 && lowered.ends_with(own) && lowered[lowered.size() - own.size() - 1] == '.';
}

std::vector<StoredCookie> collect_tiktok_cookies(const std::vector<app::WebCookie>& cookies) {
  std::vector<StoredCookie> records;
  for (const auto& cookie : cookies) {
    std::string domain;
    if (cookie.domain && !cookie.domain->empty()) {
      domain = *cookie.domain;
      if (domain.front() == '.') domain.erase(0, 1);
    } else {
      // A cookie without a domain is taken as TikTok's own. The leading dot does not hinder the
      // filter below, which skips leading dots.
      domain = "." + std::string(kTikTokCookieDomain);
    }
    if (!filter_tiktok_cookie(domain) || cookie.value.empty()) continue;
    // The session is stored and handed on as JSON text: a cookie that is not UTF-8 could never be
    // written, and one such cookie would make every save of the session fail.
    if (!is_valid_utf8(cookie.name) || !is_valid_utf8(cookie.value) || !is_valid_utf8(domain) ||
        (cookie.path && !is_valid_utf8(*cookie.path)))
      continue;
    StoredCookie record;
    record.name = cookie.name;
    record.value = cookie.value;
    record.domain = std::move(domain);
    // An absent or empty path becomes "/", and an unknown secure flag counts as secure.
    record.path = cookie.path && !cookie.path->empty() ? *cookie.path : "/";
    record.secure = cookie.secure.value_or(true);
    record.expires = cookie.expires;
    records.push_back(std::move(record));
  }
  return records;
}

// The session cookie only decides whether there is a result; the result is the whole collected
// list, in its original order.
std::optional<std::vector<StoredCookie>> signed_in_tiktok_cookies(const std::vector<app::WebCookie>& cookies) {
  auto records = collect_tiktok_cookies(cookies);
  for (const auto& record : records)
    if (is_session_cookie_name(record.name)) return records;
  return std::nullopt;
}

void emit_tiktok_live_status(app::AppHandle& app, std::string_view status, const std::optional<std::string>& message) {
  (void)app.emit_all(kLoginEventName,
                     Json{{"status", std::string(status)}, {"message", message ? Json(*message) : Json(nullptr)}});
}

Status tiktok_live_login(app::AppHandle& app, LoginEnvironment environment) {
  std::lock_guard lock(login_open_mutex());
  // No second thread is started here, because the call that opened the window started one for it.
  if (app.has_window(kLoginWindowLabel)) {
    (void)app.focus_window(kLoginWindowLabel);
    return {};
  }
  const fs::path folder = TRY(tiktok_session_dir());
  const fs::path web_data = folder / std::string(kWebViewFolderName);
  const fs::path marker = folder / std::string(kWebViewClearMarkerName);
  // The marker is deleted only after the profile is gone. If either deletion fails the marker
  // remains, and the window starts on a blank page so that its data can be cleared first.
  if (path_exists(marker) && remove_tree(web_data)) (void)remove_file(marker);
  const bool start_blank = path_exists(marker);

  app::RemoteWindow window;
  window.label = std::string(kLoginWindowLabel);
  window.title = std::string(kLoginWindowTitle);
  window.address = start_blank ? "about:blank" : tiktok_login_page();
  window.data_dir = web_data;
  window.width = 480;
  window.height = 760;
  app::RemoteWindows* windows = app::remote_windows_of(app);
  if (!windows) return fail("Jendela login TikTok tidak dapat dibuka: " + std::string(app::AppHandle::kNoWindows));
  if (auto created = windows->create_remote_window(window); !created)
    return fail(created.error().context("Jendela login TikTok tidak dapat dibuka: "));
  if (start_blank) {
    // The profile that a disconnect could not delete is wiped before TikTok's page loads in it.
    if (windows->clear_window_data(kLoginWindowLabel)) (void)remove_file(marker);
    (void)windows->navigate_window(kLoginWindowLabel, tiktok_login_page());
  }
  emit_tiktok_live_status(app, "waiting");
  // The thread keeps a reference to app, which must therefore outlive it. The environment is moved
  // in, so its thread_token is held until the thread's function object is destroyed.
  std::thread([&app, environment = std::move(environment)] { run_tiktok_live_login(app, environment); }).detach();
  return {};
}

void run_tiktok_live_login(app::AppHandle& app, const LoginEnvironment& environment) {
  app::RemoteWindows* windows = app::remote_windows_of(app);
  const auto start = environment.clock.now();
  for (;;) {
    // Sleeping first gives the window one interval before it is looked at.
    environment.clock.sleep(kLoginPollInterval);
    if (!app.has_window(kLoginWindowLabel)) {
      emit_tiktok_live_status(app, "cancelled");
      return;
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(environment.clock.now() - start).count();
    // Elapsed time is cut to whole seconds. Counting the sleeps alone, pass 599 is at 898.5 s and
    // reads as 898, and pass 600 reaches 900 and ends the login.
    if (elapsed >= kLoginLimitSeconds) {
      (void)app.close_window(kLoginWindowLabel);
      emit_tiktok_live_status(app, "failed", std::string(kLoginTimedOut));
      return;
    }
    if (!windows) continue;
    auto cookies = windows->window_cookies(kLoginWindowLabel, tiktok_cookie_address());
    // A failed cookie query is not fatal: the next pass asks again, until the time limit ends the
    // loop.
    if (!cookies) continue;
    const auto records = signed_in_tiktok_cookies(*cookies);
    if (!records) continue;

    auto saved = save_tiktok_live_session(*records);
    (void)app.close_window(kLoginWindowLabel);
    // The window is closed whether or not saving worked. The manager is told only after a
    // successful save, since it is handed the stored session.
    if (saved) {
      if (environment.push_to_manager) environment.push_to_manager();
      emit_tiktok_live_status(app, "connected");
    } else {
      emit_tiktok_live_status(app, "failed", saved.error());
    }
    return;
  }
}

Result<Json> tiktok_live_disconnect(app::AppHandle& app, const std::function<void()>& push_to_manager) {
  if (app.has_window(kLoginWindowLabel)) {
    // Web data is cleared through the window, so this has to come before the window is closed. A
    // login thread still polling then finds the window gone and reports "cancelled".
    if (auto* windows = app::remote_windows_of(app)) (void)windows->clear_window_data(kLoginWindowLabel);
    (void)app.close_window(kLoginWindowLabel);
  }
  const fs::path folder = TRY(tiktok_session_dir());
  {
    // A file that is not there is no failure.
    std::error_code error;
    fs::remove(folder / std::string(kSessionFileName), error);
    if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory)
      return fail("Sesi TikTok Live tidak dapat dihapus.");
  }
  const fs::path web_data = folder / std::string(kWebViewFolderName);
  // A profile that cannot be deleted does not fail the disconnect, as the session file is already
  // gone; the empty marker leaves the rest to the next login.
  if (path_exists(web_data) && !remove_tree(web_data)) {
    // The web-view runtime may still hold its files: the next login clears the profile first.
    std::ofstream(folder / std::string(kWebViewClearMarkerName), std::ios::binary | std::ios::trunc);
  }
  // Comes after the deletion, so that the manager is handed no session.
  if (push_to_manager) push_to_manager();
  return Json{{"connected", false}, {"saved_at", nullptr}};
}

}  // namespace tarvoni::tiktok
