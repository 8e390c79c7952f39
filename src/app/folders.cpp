#include "app/folders.hpp"

#include <cerrno>
#include <system_error>

#include "platform/known_folders.hpp"
#include "core/os_error.hpp"

namespace tarvoni::app {

namespace fs = std::filesystem;

Result<fs::path> app_data_dir_path() {
  auto base = TRY(platform::local_app_data_dir());
  return base / kAppIdentifier;
}

std::optional<fs::path> canonical_app_data_dir() {
  const auto data = app_data_dir_path();
  if (!data) return std::nullopt;
  std::error_code error;
  fs::path canonical = fs::weakly_canonical(*data, error);
  if (error) return std::nullopt;
  return canonical;
}

Result<fs::path> app_data_dir() {
  auto folder = TRY(app_data_dir_path());
  TRY_STATUS(create_dir_all(folder));
  return folder;
}

Result<fs::path> legacy_data_dir_path() {
  auto folder = TRY(app_data_dir_path());
  return folder.parent_path() / kLegacyAppIdentifier;
}

Result<fs::path> cache_dir() { return TRY(app_data_dir_path()) / kCacheFolderName; }

Result<fs::path> gpu_runtime_dir_path() { return TRY(app_data_dir_path()) / "gpu" / "runtime"; }

Result<fs::path> ytdlp_update_dir_path() { return TRY(app_data_dir_path()) / kYtDlpFolderName; }

Result<fs::path> migration_marker_path() { return TRY(app_data_dir_path()) / kMigrationMarkerName; }

Result<fs::path> output_root_dir() {
  auto videos = TRY(platform::videos_dir());
  return videos / kOutputRootName;
}

Result<fs::path> migration_dir() { return TRY(output_root_dir()) / kMigrationFolderName; }

Result<fs::path> youtube_browser_profile_dir() { return TRY(app_data_dir_path()) / "youtube-browser" / "chrome"; }

std::optional<fs::path> chrome_profile_cookie_paths() {
  auto profile = youtube_browser_profile_dir();
  if (!profile) return std::nullopt;
  std::error_code error;
  if (!fs::is_regular_file(*profile / "Default" / "Network" / "Cookies", error)) return std::nullopt;
  return *profile;
}

namespace {

bool is_existing_dir(const fs::path& folder) {
  std::error_code ignored;
  return fs::is_directory(folder, ignored);
}

// One mkdir; nothing when it succeeded.
std::error_code make_one_dir(const fs::path& folder) {
  std::error_code error;
  fs::create_directory(folder, error);
  return error;
}

}  // namespace

// Creates the folder first and its parents only when the folder's own creation says they are
// missing, so the error reported is the one of the deepest folder that could not be made (an
// existing file in the way reads "File exists").
Status create_dir_all(const fs::path& folder) {
  if (folder.empty()) return {};
  // The system calls would stop at the NUL and act on a different, shorter path.
  if (folder.native().find('\0') != std::string::npos) return fail(std::string(kNulInPathMessage));
  auto error = make_one_dir(folder);
  if (!error) return {};
  if (error != std::errc::no_such_file_or_directory) {
    if (is_existing_dir(folder)) return {};
    return fail(os_error_text(error));
  }
  const fs::path parent = folder.parent_path();
  if (parent.empty() || parent == folder) return fail(os_error_text(error));
  TRY_STATUS(create_dir_all(parent));
  error = make_one_dir(folder);
  if (!error || is_existing_dir(folder)) return {};
  return fail(os_error_text(error));
}

}  // namespace tarvoni::app
