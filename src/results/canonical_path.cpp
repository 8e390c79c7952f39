#include "results/canonical_path.hpp"

#include <dirent.h>

#include <cerrno>

#include "core/utf8.hpp"

namespace tarvoni::results {

namespace fs = std::filesystem;

std::expected<fs::path, std::error_code> canonical_path(const fs::path& path) {
  if (path.empty()) return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
  std::error_code error;
  fs::path canonical = fs::canonical(path, error);
  if (error) return std::unexpected(error);
  return canonical;
}

namespace {

// Folders with more names than this are not listed: looking at the few files asked for is cheaper.
constexpr std::size_t kMostListedNames = 4096;

// The names in `folder` with their kinds (DT_*); false when the folder cannot be read in full.
bool list_folder(const fs::path& folder, std::unordered_map<std::string, unsigned char>& entries) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return false;
  bool complete = true;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (entries.size() >= kMostListedNames) {
      complete = false;
      break;
    }
    entries.emplace(entry->d_name, entry->d_type);
  }
  if (errno != 0) complete = false;
  ::closedir(dir);
  if (!complete) entries.clear();
  return complete;
}

// One look at a file in a resolved folder.
std::expected<fs::path, std::error_code> looked_at(const fs::path& file) {
  std::error_code error;
  const auto status = fs::symlink_status(file, error);
  if (error) return std::unexpected(error);
  if (!fs::exists(status)) return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
  if (fs::is_symlink(status)) return canonical_path(file);
  return file;
}

}  // namespace

std::expected<fs::path, std::error_code> CanonicalPaths::of(const fs::path& path) {
  const fs::path name = path.filename();
  if (!path.is_absolute() || name.empty() || name == "." || name == "..") return canonical_path(path);
  const fs::path parent = path.parent_path();
  auto found = folders_.find(parent.native());
  if (found == folders_.end()) found = folders_.emplace(parent.native(), Folder{canonical_path(parent)}).first;
  Folder& folder = found->second;
  if (!folder.canonical) return std::unexpected(folder.canonical.error());
  fs::path file = *folder.canonical / name;
  if (++folder.looks == 2) folder.listed = list_folder(*folder.canonical, folder.entries);
  if (!folder.listed) return looked_at(file);
  const auto entry = folder.entries.find(name.native());
  if (entry == folder.entries.end()) return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
  if (entry->second == DT_LNK) return canonical_path(file);
  if (entry->second == DT_UNKNOWN) return looked_at(file);
  return file;
}

bool is_not_found(const std::error_code& error) {
  return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

std::string lowered_extension(const fs::path& path) {
  const std::string name = path.filename().string();
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return ascii_lower(std::string_view(name).substr(dot + 1));
}

}  // namespace tarvoni::results
