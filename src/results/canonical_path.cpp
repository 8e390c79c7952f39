/*
 * Resolves paths to their canonical form, one at a time or through an object that remembers
 * folders and their listings. What that object has learned is never refreshed, so a file added or
 * removed after its folder was listed goes unnoticed for as long as the object lives. It changes
 * its map without a lock, so threads must not share it unguarded.
 */
#include "results/canonical_path.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "core/utf8.hpp"
#include "platform/folder_handle.hpp"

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

// The names in `folder` with their kinds (DT_*); false when the folder cannot be read in full.
bool list_folder(const fs::path& folder, std::unordered_map<std::string, unsigned char>& entries) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool complete = platform::list_folder_entries(fd, entries);
  ::close(fd);
  return complete;
}

// One look at a file in a resolved folder.
std::expected<fs::path, std::error_code> looked_at(const fs::path& file) {
  std::error_code error;
  // This does not follow a link in the last component, so a link is seen as one and resolved in
  // full. The folder is already canonical, so any other file needs no further work.
  const auto status = fs::symlink_status(file, error);
  if (error) return std::unexpected(error);
  if (!fs::exists(status)) return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
  if (fs::is_symlink(status)) return canonical_path(file);
  return file;
}

}  // namespace

std::expected<fs::path, std::error_code> CanonicalPaths::of(const fs::path& path) {
  const fs::path name = path.filename();
  // Only a real last name can be joined to a resolved parent. "/clips/" has an empty one, ".."
  // must itself be resolved, and a relative path depends on the working folder, so these take the
  // full route.
  if (!path.is_absolute() || name.empty() || name == "." || name == "..") return canonical_path(path);
  const fs::path parent = path.parent_path();
  auto found = folders_.find(parent.native());
  // A folder that failed to resolve is remembered too: later files in it get the same error
  // without another try.
  if (found == folders_.end()) found = folders_.emplace(parent.native(), Folder{canonical_path(parent)}).first;
  Folder& folder = found->second;
  if (!folder.canonical) return std::unexpected(folder.canonical.error());
  fs::path file = *folder.canonical / name;
  // The count passes 2 once, so the listing is tried a single time per folder. If it fails, this
  // file and each later one is looked at singly.
  if (++folder.looks == 2) folder.listed = list_folder(*folder.canonical, folder.entries);
  if (!folder.listed) return looked_at(file);
  const auto entry = folder.entries.find(name.native());
  // The listing was read in full, so a name absent from it counts as not found without asking the
  // file system.
  if (entry == folder.entries.end()) return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
  if (entry->second == DT_LNK) return canonical_path(file);
  // Some file systems do not give the kind of an entry in a listing, so the file itself has to be
  // asked.
  if (entry->second == DT_UNKNOWN) return looked_at(file);
  return file;
}

bool is_not_found(const std::error_code& error) {
  return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

std::string lowered_extension(const fs::path& path) {
  const std::string name = path.filename().string();
  const auto dot = name.rfind('.');
  // "Clip.tar.GZ" gives "gz", while "clip" and ".mp3" return empty here; "clip." passes this test
  // and gives an empty text below.
  if (dot == std::string::npos || dot == 0) return {};
  return ascii_lower(std::string_view(name).substr(dot + 1));
}

}  // namespace tarvoni::results
