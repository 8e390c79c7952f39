#pragma once
// The canonical form every safety rule of the results compares: absolute, every link resolved, as
// the file system has it. A path that does not exist has none; neither has one the system cannot
// reach (no permission, a loop of links), and the callers tell these apart.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <system_error>

namespace tarvoni::results {

std::expected<std::filesystem::path, std::error_code> canonical_path(const std::filesystem::path& path);

// Canonical forms of many files that share a few folders (the clips and thumbnails of one
// result): each folder is resolved once; the first file of a folder costs one look at the file
// itself, and from the second on the folder is read once and its list answers which files exist
// and which are links (a link is resolved in full). Answers as `canonical_path` does.
class CanonicalPaths {
 public:
  std::expected<std::filesystem::path, std::error_code> of(const std::filesystem::path& path);

 private:
  struct Folder {
    std::expected<std::filesystem::path, std::error_code> canonical;
    int looks = 0;
    bool listed = false;  // `entries` holds the folder's names (or it could not be read in full)
    std::unordered_map<std::string, unsigned char> entries;  // name -> kind as the listing gave it
  };
  std::unordered_map<std::string, Folder> folders_;
};

// The path does not exist (a component is missing, or one on the way is a file).
bool is_not_found(const std::error_code& error);

// The extension after the last dot of the last component, lowered in ASCII; empty for a name
// without one, or whose only dot is its first character (".mp3").
std::string lowered_extension(const std::filesystem::path& path);

}  // namespace tarvoni::results
