/*
 * Finds an installed Chrome or Chromium, copies the browser extension from the resource folder
 * into app data, and starts the browser on a profile folder of its own, where the user signs in to
 * YouTube by hand. No login state is kept in memory: each status is worked out afresh from the
 * files on disk. Starting a login needs the browser first, then the profile folder, then the
 * extension, and ends by answering the same status as a plain query. The manual route shares the
 * install step but opens the installed folder instead of a browser.
 */
#include "tools/chrome_session.hpp"

#include <array>
#include <cstdlib>
#include <system_error>

#include "app/folders.hpp"
#include "core/os_error.hpp"
#include "platform/known_folders.hpp"
#include "platform/path_search.hpp"
#include "platform/process.hpp"
#include "results/desktop_locations.hpp"

namespace tarvoni::tools {

namespace fs = std::filesystem;

namespace {

// The install copies exactly these names and never lists the source folder, so a file added to the
// extension must be added here as well. A name whose file is missing stops the install.
constexpr std::array<std::string_view, 9> kExtensionFiles = {
    "manifest.json", "lib.js",      "content.js",  "content.css",  "README.md",
    "icon-16.png",   "icon-32.png", "icon-48.png", "icon-128.png",
};

// The error_code form turns an unreadable path into a plain false instead of an exception. Links
// are followed, so a link to a regular file counts.
bool is_existing_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// A variable that is set but empty counts as unset; as a base it would give the relative path
// "Google/Chrome/...", looked up from the working folder.
std::optional<fs::path> environment_folder(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return fs::path(value);
}

}  // namespace

OrderedJson YouTubeSessionStatus::to_json() const {
  return OrderedJson{
      {"browser_available", browser_available}, {"connected", connected}, {"browser", browser}, {"message", message}};
}

std::optional<fs::path> find_chrome() {
  // The order is the preference, and the base outranks the channel: a Chrome Beta under the first
  // base wins over a plain Chrome under the second.
  std::array<std::optional<fs::path>, 3> bases = {environment_folder("PROGRAMFILES"),
                                                  environment_folder("PROGRAMFILES(X86)"), std::nullopt};
  if (auto local = platform::local_app_data_dir()) bases[2] = *local;
  for (const auto& base : bases) {
    if (!base) continue;
    for (std::string_view channel : {"Chrome", "Chrome Beta"}) {
      const fs::path candidate = *base / "Google" / channel / "Application" / "chrome";
      if (is_existing_file(candidate)) return candidate;
    }
  }
  for (std::string_view name : {"google-chrome", "chromium"})
    if (auto found = platform::find_in_path(name)) return found;
  return std::nullopt;
}

std::optional<fs::path> find_extension_source(app::AppHandle& app) {
  const fs::path resources = app.resource_dir();
  // Joining onto an empty path would give a relative one, which depends on the working folder.
  if (resources.empty()) return std::nullopt;
  const fs::path source = resources / "browser-extension" / "chrome";
  // The manifest alone marks the folder as the extension; the install checks the other files one
  // by one.
  if (!is_existing_file(source / "manifest.json")) return std::nullopt;
  return source;
}

Result<fs::path> install_browser_extension(app::AppHandle& app) {
  const auto source = find_extension_source(app);
  if (!source) return fail("Resource ekstensi browser tidak ditemukan.");
  const fs::path target = TRY(app::app_data_dir_path()) / "browser-extension" / "chrome";
  TRY_STATUS(app::create_dir_all(target));
  // A failure midway leaves the files copied so far in place, and files in the target that are not
  // listed stay untouched.
  for (std::string_view name : kExtensionFiles) {
    const fs::path from = *source / name;
    if (!is_existing_file(from)) return fail("File ekstensi tidak tersedia: " + std::string(name));
    std::error_code error;
    // Removed first so that a link left in the target is replaced, never written through.
    fs::remove(target / name, error);
    // The copy sets `error` anew, so its own outcome alone decides, not that of the removal.
    fs::copy_file(from, target / name, fs::copy_options::overwrite_existing, error);
    if (error) return fail(os_error_text(error));
  }
  return target;
}

Result<YouTubeSessionStatus> get_youtube_session_status() {
  const fs::path profile = TRY(app::youtube_browser_profile_dir());
  YouTubeSessionStatus status;
  // The file's existence is the whole test; no cookie is read.
  status.connected = is_existing_file(profile / "Default" / "Network" / "Cookies");
  status.browser_available = find_chrome().has_value();
  status.browser = std::string(kSessionBrowserName);
  // A stored login outranks a missing browser, so `connected` may be true while
  // `browser_available` is false.
  if (status.connected)
    status.message = "Sesi login tersimpan dan dipakai lebih dulu saat unduhan ditolak YouTube.";
  else if (!status.browser_available)
    status.message = "Chrome belum terpasang. Instal Chrome untuk memakai login sesi manual.";
  else
    status.message =
        "Belum login. Buka browser sesi -- ekstensi Tarvoni ikut terpasang di sana -- lalu login ke YouTube.";
  return status;
}

Result<YouTubeSessionStatus> begin_youtube_session_login(app::AppHandle& app) {
  const auto chrome = find_chrome();
  if (!chrome) return fail("Chrome tidak ditemukan. Instal Chrome lalu coba lagi.");
  const fs::path profile = TRY(app::youtube_browser_profile_dir());
  if (auto created = app::create_dir_all(profile); !created)
    return fail(created.error().context("Profil sesi gagal dibuat: "));
  // Without the extension the session still works; its failure is not the user's concern here.
  const auto extension = install_browser_extension(app);

  platform::ProcessOptions options;
  // The separate user data folder keeps this session apart from the user's everyday Chrome
  // profile, and is the same folder the status looks in.
  options.argv = {chrome->string(), "--no-first-run", "--no-default-browser-check",
                  "--user-data-dir=" + profile.string()};
  if (extension) options.argv.push_back("--load-extension=" + extension->string());
  options.argv.emplace_back(kYouTubeHomeAddress);
  options.stdin_mode = platform::Stdio::Null;
  options.stdout_mode = platform::Stdio::Inherit;
  options.stderr_mode = platform::Stdio::Inherit;
  auto started = platform::start_process(options);
  if (!started) return fail(started.error().context("Chrome sesi gagal dibuka: "));
  // Chrome lives on by itself; the process object is dropped without waiting.
  return get_youtube_session_status();
}

Result<std::string> prepare_browser_extension(app::AppHandle& app, platform::DesktopOpener& opener) {
  const fs::path installed = TRY(install_browser_extension(app));
  const std::string shown = app::display_path(installed);
  // The real path is opened and the display text only answered. If opening fails the call fails,
  // though the extension is installed by then.
  TRY_STATUS(results::open_desktop_path(opener, installed.string(), false));
  return shown;
}

}  // namespace tarvoni::tools
