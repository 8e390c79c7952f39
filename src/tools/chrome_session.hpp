#pragma once
// The dedicated Chrome profile in which the user signs in to YouTube once by hand, and the
// program's browser extension that Chrome loads into it. Chrome is found under the configured
// program folders, else on PATH; a started Chrome is never waited for or ended.
//
// The extension is installed only from the program's own resource folder
// (<resources>/browser-extension/chrome) into <app data>/browser-extension/chrome, from where
// Chrome loads it; a folder found through the current working folder is never used.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_handle.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "platform/desktop_opener.hpp"

namespace tarvoni::tools {

inline constexpr std::string_view kYouTubeHomeAddress = "https://www.youtube.com/";
inline constexpr std::string_view kSessionBrowserName = "Chrome khusus Tarvoni";

struct YouTubeSessionStatus {
  bool browser_available = false;
  bool connected = false;
  std::string browser;
  std::string message;

  // browser_available, connected, browser, message in this order.
  OrderedJson to_json() const;
};

// The first existing file among <base>/Google/Chrome/Application/chrome and
// <base>/Google/Chrome Beta/Application/chrome for the bases $PROGRAMFILES, $PROGRAMFILES(X86)
// and the local application data folder (each skipped when not set), then "google-chrome" and
// "chromium" on PATH. Never fails.
std::optional<std::filesystem::path> find_chrome();

// <resources>/browser-extension/chrome when it holds manifest.json as a file.
std::optional<std::filesystem::path> find_extension_source(app::AppHandle& app);
// Copies the extension's files, in their fixed order, into <app data>/browser-extension/chrome
// and answers that folder.
Result<std::filesystem::path> install_browser_extension(app::AppHandle& app);

Result<YouTubeSessionStatus> get_youtube_session_status();
Result<YouTubeSessionStatus> begin_youtube_session_login(app::AppHandle& app);
// Installs the extension, opens its folder in the file manager and answers the folder's display text.
Result<std::string> prepare_browser_extension(app::AppHandle& app, platform::DesktopOpener& opener);

}  // namespace tarvoni::tools
