#include "app/cache_cleanup.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "app/folders.hpp"
#include "core/os_error.hpp"

namespace tarvoni::app {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMaxRetentionDays = 365;

struct OwnStatus {
  FileTime modified;
  bool is_directory;  // a real folder, not a link to one
};

// lstat: a link answers for itself.
Result<OwnStatus> own_status(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return fail(last_os_error_text());
  const auto since_epoch = std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
  return OwnStatus{FileTime(since_epoch), S_ISDIR(info.st_mode)};
}

}  // namespace

Result<fs::path> edit_music_dir(AppHandle& /*app*/) { return TRY(cache_dir()) / std::string(kEditMusicFolderName); }

Result<FileTime> newest_modified_time(const fs::path& path) {
  const OwnStatus status = TRY(own_status(path));
  FileTime newest = status.modified;
  if (!status.is_directory) return newest;
  std::error_code error;
  fs::directory_iterator entries(path, error);
  if (error) return fail(os_error_text(error));
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (error) return fail(os_error_text(error));
    newest = std::max(newest, TRY(newest_modified_time(entries->path())));
  }
  if (error) return fail(os_error_text(error));
  return newest;
}

Result<std::uint64_t> cleanup_cache(AppHandle& app, std::uint64_t retention_days) {
  return cleanup_cache(app, retention_days,
                       std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()));
}

Result<std::uint64_t> cleanup_cache(AppHandle& /*app*/, std::uint64_t retention_days, FileTime now) {
  const fs::path cache = TRY(cache_dir());
  std::error_code error;
  if (!fs::is_directory(cache, error)) return std::uint64_t{0};

  const std::uint64_t days = retention_days == 0 ? 1 : std::min(retention_days, kMaxRetentionDays);
  const FileTime cutoff = now - std::chrono::days(days);

  fs::directory_iterator entries(cache, error);
  if (error) return fail(os_error_text(error));
  std::uint64_t removed = 0;
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (error) break;  // the listing cannot go on; what was decided so far stands
    const auto status = entries->symlink_status(error);
    if (error) continue;
    // Links are neither followed nor removed; files lying in the cache folder stay.
    if (fs::is_symlink(status) || !fs::is_directory(status)) continue;
    const auto newest = newest_modified_time(entries->path());
    // A folder whose time cannot be established counts as written now, so it stays.
    const FileTime folder_time = newest ? *newest : now;
    if (folder_time >= cutoff) continue;
    std::error_code remove_error;
    fs::remove_all(entries->path(), remove_error);
    if (!remove_error) ++removed;
  }
  return removed;
}

}  // namespace tarvoni::app
