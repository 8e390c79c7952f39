#pragma once
// A folder opened once and its entries looked at through that handle: a look costs one system
// call and no walk of the whole path, and what is looked at is a name in this very folder (one
// component: never "/", "." nor "..", and a link there is reported, never followed).
#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "core/result.hpp"

namespace tarvoni::platform {

class FolderHandle {
 public:
  // The folder at `path`, links on the way resolved by the kernel in one call. Fails with the
  // system's error (not_a_directory for a file).
  static std::expected<FolderHandle, std::error_code> open(const std::filesystem::path& path);

  FolderHandle(FolderHandle&& other) noexcept;
  FolderHandle& operator=(FolderHandle&& other) noexcept;
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;
  ~FolderHandle();

  // The open folder's absolute path with every link resolved, as the kernel names it; an error
  // where the kernel does not tell it (no /proc, a folder removed since): the caller then
  // resolves the path itself.
  std::expected<std::filesystem::path, std::error_code> resolved_path() const;

  // Whether `path` (links followed) is this folder.
  bool is_same_folder(const std::filesystem::path& path) const;

  enum class EntryKind { missing, link, other };
  // What the name is in this folder, a link not followed. The folder is listed once, at the
  // first look, when it can be; a name that is not a single component is `missing`.
  std::expected<EntryKind, std::error_code> entry_kind(std::string_view name);

  // The regular file `name` of this folder, read as `read_regular_file` does (opened without
  // waiting, regular files only, at most `max_bytes`, the same messages). A link there is refused
  // with `kLinkRefused`, a missing file with the system's text for ENOENT.
  Result<std::string> read_regular_file(std::string_view name, std::uint64_t max_bytes) const;

 private:
  explicit FolderHandle(int fd) : fd_(fd) {}
  bool list();

  int fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  bool readable_ = false;       // opened for reading, so it can be listed
  std::optional<bool> listed_;  // set at the first look: whether `entries_` holds every name
  std::unordered_map<std::string, unsigned char> entries_;  // name -> kind as the listing gave it
};

// Whether `name` is a single path component naming an entry of a folder.
bool is_single_component(std::string_view name);

// The names in the open folder `folder_fd` with their kinds as the listing gives them (DT_*).
// False, with `entries` left empty, when the folder cannot be read in full or holds more names
// than are worth listing (looking at the few names asked for is then cheaper). `folder_fd` stays
// open; it is read from its start, through its own read position.
bool list_folder_entries(int folder_fd, std::unordered_map<std::string, unsigned char>& entries);

}  // namespace tarvoni::platform
