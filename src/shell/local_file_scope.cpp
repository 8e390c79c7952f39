/*
 * Decides which local files may be read and opens them. Folders and single files are granted under
 * a mutex; resolve() turns a request into a canonical path and checks it against both lists.
 * open() starts from that answer, then opens the file relative to a root that contains it, with
 * links refused, because the path can change between the check and the open. Granted folders are
 * resolved anew on each request, while a granted file is resolved once, when it is granted.
 */
#include "shell/local_file_scope.hpp"

#include "core/path_containment.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

namespace tarvoni::shell {

namespace fs = std::filesystem;

namespace {

bool has_parent_component(const fs::path& path) {
  // Compares whole components, so /a/b..c passes and /a/../c does not.
  return std::any_of(path.begin(), path.end(), [](const fs::path& part) { return part == ".."; });
}

// Existing parts resolved through their links; the rest kept lexically (already free of "..").
fs::path canonical_folder(const fs::path& folder) {
  std::error_code error;
  fs::path resolved = fs::weakly_canonical(folder, error);
  return error ? folder.lexically_normal() : resolved;
}

int openat2_call(int folder, const char* path, std::uint64_t flags, std::uint64_t resolve) {
  // Zeroed because openat2 rejects a nonzero mode when no file is to be created.
  open_how how{};
  how.flags = flags;
  how.resolve = resolve;
  return static_cast<int>(::syscall(SYS_openat2, folder, path, &how, sizeof how));
}

// Where openat2 is missing (or filtered): one component at a time, none of them a link.
int open_walking(int root, const fs::path& relative, int flags) {
  // A duplicate, since the loop closes each descriptor it leaves and the caller still owns root.
  // For an empty relative path the duplicate itself is returned.
  int current = ::dup(root);
  if (current < 0) return -1;
  std::vector<std::string> parts;
  for (const auto& part : relative) parts.push_back(part.string());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    // For a/b/c.txt, a and b are opened as directories and only c.txt gets the caller's flags.
    const int next = ::openat(current, parts[i].c_str(),
                              last ? (flags | O_NOFOLLOW) : (O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // Kept because close may overwrite errno.
    const int saved = errno;
    ::close(current);
    if (next < 0) {
      errno = saved;
      return -1;
    }
    current = next;
  }
  return current;
}

// `relative` (no "..", no link) opened beneath the folder `root` (a canonical path).
int open_beneath(const fs::path& root, const fs::path& relative) {
  constexpr int kFileFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  constexpr std::uint64_t kResolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  // The root itself holds no link: it is canonical, and must still be when opened.
  int folder = openat2_call(AT_FDCWD, root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, RESOLVE_NO_SYMLINKS);
  // Only these two errors select the walk; another, such as ELOOP for a link in the root, ends in
  // failure below.
  const bool has_openat2 = !(folder < 0 && (errno == ENOSYS || errno == EPERM));
  if (!has_openat2) {
    const int top = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (top < 0) return -1;
    folder = open_walking(top, root.relative_path(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ::close(top);
  }
  if (folder < 0) return -1;
  const int file = has_openat2 ? openat2_call(folder, relative.c_str(), kFileFlags, kResolve)
                               : open_walking(folder, relative, kFileFlags);
  const int saved = errno;
  ::close(folder);
  errno = saved;
  return file;
}

}  // namespace

OpenedFile::~OpenedFile() {
  if (fd_ >= 0) ::close(fd_);
}

LocalFileScope::LocalFileScope(std::vector<fs::path> folders) {
  for (const auto& entry : folders) {
    std::error_code error;
    // A configured entry that is an existing regular file allows that file alone.
    if (fs::is_regular_file(entry, error))
      (void)allow_file(entry);
    else
      (void)allow_directory(entry);
  }
}

// The folder need not exist: its path is stored after lexical cleaning only, and adding it twice
// keeps one entry.
Status LocalFileScope::allow_directory(const fs::path& folder) {
  if (folder.empty() || !folder.is_absolute()) return fail("path must be absolute: " + folder.string());
  if (has_parent_component(folder)) return fail("path must not contain '..': " + folder.string());
  std::lock_guard lock(mutex_);
  fs::path normal = folder.lexically_normal();
  if (std::find(folders_.begin(), folders_.end(), normal) == folders_.end()) folders_.push_back(normal);
  return {};
}

Status LocalFileScope::allow_file(const fs::path& file) {
  const std::string refused = "path not allowed on the configured scope: " + file.string();
  if (file.empty() || !file.is_absolute() || has_parent_component(file)) return fail(refused);
  std::error_code error;
  // The file must exist now. What is stored is the target of any link, the form in which resolve()
  // looks it up.
  const fs::path canonical = fs::canonical(file, error);
  if (error || !fs::is_regular_file(canonical, error)) return fail(refused);
  std::lock_guard lock(mutex_);
  if (std::find(files_.begin(), files_.end(), canonical) == files_.end()) files_.push_back(canonical);
  return {};
}

std::vector<fs::path> LocalFileScope::folders() const {
  // Callers get a copy, so their file system calls run without holding the lock.
  std::lock_guard lock(mutex_);
  return folders_;
}

Result<fs::path> LocalFileScope::resolve(const fs::path& requested) const {
  // The same text serves each failure, so a caller cannot tell a missing file from one outside the
  // scope.
  const std::string refused = "path not allowed on the configured scope: " + requested.string();
  if (requested.empty() || !requested.is_absolute() || has_parent_component(requested)) return fail(refused);
  std::error_code error;
  fs::path file = fs::canonical(requested, error);
  if (error) return fail(refused);
  if (!fs::is_regular_file(file, error)) return fail(refused);
  for (const auto& folder : folders()) {
    if (path_is_within(file, canonical_folder(folder))) return file;
  }
  if (granted_file(file)) return file;
  return fail(refused);
}

bool LocalFileScope::granted_file(const fs::path& canonical) const {
  std::lock_guard lock(mutex_);
  return std::find(files_.begin(), files_.end(), canonical) != files_.end();
}

Result<OpenedFile> LocalFileScope::open(const fs::path& requested) const {
  const std::string refused = "path not allowed on the configured scope: " + requested.string();
  const fs::path file = TRY(resolve(requested));
  std::vector<fs::path> roots;
  for (const auto& folder : folders()) roots.push_back(canonical_folder(folder));
  // A single granted file is opened beneath its own folder, by its name.
  if (granted_file(file)) roots.push_back(file.parent_path());
  for (const auto& root : roots) {
    if (!path_is_within(file, root)) continue;
    const fs::path relative = file.lexically_relative(root);
    // A root equal to the file gives ".", which leaves no name to open beneath it.
    if (relative.empty() || relative == ".") continue;
    const int fd = open_beneath(root, relative);
    // The first root that yields a name decides; a failed open is not tried again under the next.
    if (fd < 0) return fail(refused);
    struct stat info {};
    // Asked of the descriptor, so type and size describe the file actually opened, even if the
    // path now names another.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      ::close(fd);
      return fail(refused);
    }
    return OpenedFile(fd, file, static_cast<std::uint64_t>(info.st_size));
  }
  return fail(refused);
}

}  // namespace tarvoni::shell
