#pragma once
// The local-file scope: the folders whose files the interface may load through the local-file
// scheme. It starts with the configured entries and only ever grows. A request is served only when
// the file's canonical path (symbolic links resolved) lies inside the canonical form of an allowed
// folder, so neither ".." nor a link pointing elsewhere escapes it; and the file is then opened
// from that folder without following any link, so that a folder swapped for a link between the
// check and the open cannot lead outside either.
#include <cstdint>
#include <filesystem>
#include <utility>
#include <mutex>
#include <vector>

#include "core/path_containment.hpp"
#include "core/result.hpp"

namespace tarvoni::shell {

// An open file of the scope; the descriptor closes with it.
class OpenedFile {
 public:
  OpenedFile(int fd, std::filesystem::path path, std::uint64_t size) : fd_(fd), path_(std::move(path)), size_(size) {}
  OpenedFile(OpenedFile&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), size_(other.size_) {}
  OpenedFile& operator=(OpenedFile&&) = delete;
  OpenedFile(const OpenedFile&) = delete;
  ~OpenedFile();
  int fd() const { return fd_; }
  // Takes the descriptor over (the caller closes it).
  int release() { return std::exchange(fd_, -1); }
  const std::filesystem::path& path() const { return path_; }
  std::uint64_t size() const { return size_; }

 private:
  int fd_;
  std::filesystem::path path_;
  std::uint64_t size_;
};

class LocalFileScope {
 public:
  LocalFileScope() = default;
  // Each entry a folder (allow_directory), or an existing regular file (allow_file).
  explicit LocalFileScope(std::vector<std::filesystem::path> folders);

  // Allows the folder and everything below it. The folder must be an absolute path; it need not
  // exist yet (an output folder may be created after it was allowed).
  Status allow_directory(const std::filesystem::path& folder);

  // Allows one existing regular file, by its canonical path, and nothing else in its folder.
  Status allow_file(const std::filesystem::path& file);

  // The canonical path of an existing regular file inside the scope, or the refusal text.
  Result<std::filesystem::path> resolve(const std::filesystem::path& requested) const;

  // The file itself, opened for reading: resolved as above, then opened beneath its allowed
  // folder with no symbolic link anywhere on the way (openat2 RESOLVE_BENEATH |
  // RESOLVE_NO_SYMLINKS, or a walk of O_NOFOLLOW opens where openat2 is missing), without
  // blocking (a FIFO put in a file's place is refused, not waited on), regular files only.
  Result<OpenedFile> open(const std::filesystem::path& requested) const;

  std::vector<std::filesystem::path> folders() const;

 private:
  bool granted_file(const std::filesystem::path& canonical) const;

  mutable std::mutex mutex_;
  std::vector<std::filesystem::path> folders_;
  std::vector<std::filesystem::path> files_;  // canonical
};

}  // namespace tarvoni::shell
