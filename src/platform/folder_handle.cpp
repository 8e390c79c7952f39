#include "platform/folder_handle.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <string>
#include <utility>

#include "core/os_error.hpp"
#include "platform/atomic_file.hpp"
#include "platform/posix_io.hpp"

namespace tarvoni::platform {

namespace fs = std::filesystem;

namespace {

// Folders with more names than this are not listed: looking at the few names asked for is cheaper.
constexpr std::size_t kMostListedNames = 4096;

std::error_code last_error() { return {errno, std::generic_category()}; }

// openat2 confined to the folder, no link anywhere on the way; a kernel without it (before 5.6,
// or a sandbox that refuses the call) gets openat with O_NOFOLLOW, which is the same for a single
// component, the only kind of name asked for here.
int open_beneath(int folder, const char* name, int flags) {
  static std::atomic<bool> has_openat2{true};
  if (has_openat2.load(std::memory_order_relaxed)) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, folder, name, &how, sizeof how);
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(fd);
    if (errno == ENOSYS) has_openat2.store(false, std::memory_order_relaxed);
  }
  return ::openat(folder, name, flags | O_NOFOLLOW);
}

}  // namespace

bool is_single_component(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::expected<FolderHandle, std::error_code> FolderHandle::open(const fs::path& path) {
  bool readable = true;
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that may be passed but not listed is still looked into, name by name.
  if (fd < 0 && errno == EACCES) {
    readable = false;
    fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  if (fd < 0) return std::unexpected(last_error());
  FolderHandle folder(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::unexpected(last_error());
  folder.device_ = info.st_dev;
  folder.inode_ = info.st_ino;
  folder.readable_ = readable;
  return folder;
}

FolderHandle::FolderHandle(FolderHandle&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      device_(other.device_),
      inode_(other.inode_),
      readable_(other.readable_),
      listed_(other.listed_),
      entries_(std::move(other.entries_)) {}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) detail::close_quietly(fd_);
    fd_ = std::exchange(other.fd_, -1);
    device_ = other.device_;
    inode_ = other.inode_;
    readable_ = other.readable_;
    listed_ = other.listed_;
    entries_ = std::move(other.entries_);
  }
  return *this;
}

FolderHandle::~FolderHandle() {
  if (fd_ >= 0) detail::close_quietly(fd_);
}

std::expected<fs::path, std::error_code> FolderHandle::resolved_path() const {
  // The kernel's own name of the open folder: one call instead of a look at every component.
  const std::string link = "/proc/self/fd/" + std::to_string(fd_);
  char buffer[PATH_MAX];
  const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer);
  if (length < 0) return std::unexpected(last_error());
  const std::string_view named(buffer, static_cast<std::size_t>(length));
  // A folder removed since is named "<path> (deleted)", one outside this process's root not by an
  // absolute path, and a longer name is cut: none of them is answered from here.
  if (static_cast<std::size_t>(length) >= sizeof buffer || !named.starts_with('/') || named.ends_with(" (deleted)"))
    return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
  return fs::path(std::string(named));
}

bool FolderHandle::is_same_folder(const fs::path& path) const {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_dev == device_ && info.st_ino == inode_;
}

bool list_folder_entries(int folder_fd, std::unordered_map<std::string, unsigned char>& entries) {
  // The kernel's records read straight into a buffer on the stack: no directory stream to set up
  // and tear down (a copy of the descriptor, its checks and a 32 KiB buffer) for a few names.
  if (::lseek(folder_fd, 0, SEEK_SET) != 0) return false;
  alignas(dirent64) char buffer[8192];
  bool complete = true;
  for (;;) {
    const ssize_t length = ::getdents64(folder_fd, buffer, sizeof buffer);
    if (length == 0) break;
    if (length < 0) {
      if (errno == EINTR) continue;
      complete = false;
      break;
    }
    for (ssize_t at = 0; at < length;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      if (entries.size() >= kMostListedNames) {
        complete = false;
        break;
      }
      entries.emplace(entry->d_name, entry->d_type);
    }
    if (!complete) break;
  }
  if (!complete) entries.clear();
  return complete;
}

bool FolderHandle::list() { return readable_ && list_folder_entries(fd_, entries_); }

std::expected<FolderHandle::EntryKind, std::error_code> FolderHandle::entry_kind(std::string_view name) {
  if (!is_single_component(name)) return EntryKind::missing;
  if (!listed_) listed_ = list();
  const std::string key(name);
  if (*listed_) {
    const auto entry = entries_.find(key);
    if (entry == entries_.end()) return EntryKind::missing;
    if (entry->second == DT_LNK) return EntryKind::link;
    if (entry->second != DT_UNKNOWN) return EntryKind::other;
  }
  struct stat info {};
  if (::fstatat(fd_, key.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return EntryKind::missing;
    return std::unexpected(last_error());
  }
  return S_ISLNK(info.st_mode) ? EntryKind::link : EntryKind::other;
}

Result<std::string> FolderHandle::read_regular_file(std::string_view name, std::uint64_t max_bytes) const {
  if (!is_single_component(name)) return fail(os_error_text(ENOENT));
  const std::string key(name);
  const int fd = open_beneath(fd_, key.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return fail(errno == ELOOP ? std::string(kLinkRefused) : last_os_error_text());
  return read_regular_descriptor(fd, max_bytes);
}

}  // namespace tarvoni::platform
