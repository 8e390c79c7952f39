// The user's folders from the environment and the XDG conventions.
#include "platform/known_folders.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>

namespace tarvoni::platform {

namespace {

constexpr const char* kUnknownPath = "unknown path";

// A variable counts only when set to an absolute path (the XDG rule: relative values are ignored).
std::optional<std::filesystem::path> absolute_from_env(const char* name) {
  const char* value = std::getenv(name);
  if (!value || *value == '\0') return std::nullopt;
  std::filesystem::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

Result<std::filesystem::path> under_home(const char* variable, const char* fallback) {
  if (auto set = absolute_from_env(variable)) return *set;
  auto home = home_dir();
  if (!home) return fail(home.error());
  return *home / fallback;
}

// XDG_VIDEOS_DIR="$HOME/Videos" from user-dirs.dirs: "$HOME/..." or an absolute path, in quotes.
std::optional<std::filesystem::path> videos_from_user_dirs(const std::filesystem::path& file,
                                                           const std::filesystem::path& home) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  std::optional<std::filesystem::path> found;
  std::string line;
  while (std::getline(in, line)) {
    std::string_view text(line);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    constexpr std::string_view key = "XDG_VIDEOS_DIR=";
    if (!text.starts_with(key)) continue;
    text.remove_prefix(key.size());
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') continue;
    text = text.substr(1, text.size() - 2);
    std::string value;
    for (std::size_t i = 0; i < text.size(); ++i) {  // backslash escapes as the shell reads them
      if (text[i] == '\\' && i + 1 < text.size()) ++i;
      value += text[i];
    }
    if (value == "$HOME" || value.starts_with("$HOME/")) {
      std::string rest = value.substr(5);
      while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
      found = rest.empty() ? home : home / rest;
    } else if (!value.empty() && value.front() == '/') {
      found = std::filesystem::path(value);
    }
    // The last valid assignment wins, as when the file is sourced.
  }
  return found;
}

// The answer of videos_from_user_dirs for the file as it was when last read: the output root is
// asked for on every result loaded, and the file changes only when the user's folders do.
struct UserDirsRead {
  std::filesystem::path file;
  std::filesystem::path home;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  std::optional<std::filesystem::path> videos;
};

std::optional<std::filesystem::path> videos_from_user_dirs_cached(const std::filesystem::path& file,
                                                                  const std::filesystem::path& home) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return std::nullopt;
  static std::mutex mutex;
  static std::optional<UserDirsRead> last;
  std::lock_guard lock(mutex);
  if (last && last->file == file && last->home == home && last->device == info.st_dev && last->inode == info.st_ino &&
      last->size == info.st_size && last->modified.tv_sec == info.st_mtim.tv_sec &&
      last->modified.tv_nsec == info.st_mtim.tv_nsec)
    return last->videos;
  last =
      UserDirsRead{file, home, info.st_dev, info.st_ino, info.st_size, info.st_mtim, videos_from_user_dirs(file, home)};
  return last->videos;
}

}  // namespace

Result<std::filesystem::path> home_dir() {
  if (auto home = absolute_from_env("HOME")) return *home;
  return fail(kUnknownPath);
}

Result<std::filesystem::path> local_app_data_dir() {
  if (auto set = absolute_from_env("LOCALAPPDATA")) return *set;
  return data_dir();
}

Result<std::filesystem::path> data_dir() { return under_home("XDG_DATA_HOME", ".local/share"); }

Result<std::filesystem::path> state_dir() { return under_home("XDG_STATE_HOME", ".local/state"); }

Result<std::filesystem::path> config_dir() { return under_home("XDG_CONFIG_HOME", ".config"); }

Result<std::filesystem::path> cache_dir() { return under_home("XDG_CACHE_HOME", ".cache"); }

Result<std::filesystem::path> videos_dir() {
  if (auto set = absolute_from_env("XDG_VIDEOS_DIR")) return *set;
  auto home = home_dir();
  if (!home) return fail(home.error());
  auto config = config_dir();
  if (config) {
    if (auto from_file = videos_from_user_dirs_cached(*config / "user-dirs.dirs", *home)) return *from_file;
  }
  return *home / "Videos";
}

std::optional<std::filesystem::path> program_files_dir() { return absolute_from_env("PROGRAMFILES"); }

}  // namespace tarvoni::platform
