// Atomic replacement of files: temporary file beside the target, fsync, rename, fsync of the
// folder (the Linux form of a write-through replacing move).
#include "platform/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "core/os_error.hpp"
#include "core/random.hpp"
#include "platform/posix_io.hpp"

namespace tarvoni::platform {

namespace {

std::filesystem::path folder_of(const std::filesystem::path& file) {
  auto parent = file.parent_path();
  return parent.empty() ? std::filesystem::path(".") : parent;
}

// Makes a rename in `folder` durable. Best effort: the rename has already happened, so a file
// system that cannot sync folders must not turn a done replace into a reported failure.
void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

Status write_fully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(last_os_error_text());
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace

Status replace_file(const std::filesystem::path& source, const std::filesystem::path& target) {
  // The data first, so the new name never points at content still in the cache only.
  const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  if (::rename(source.c_str(), target.c_str()) != 0) return fail(last_os_error_text());
  sync_folder(folder_of(target));
  return {};
}

namespace {

// The file a write to `target` must change: a symbolic link is followed (link by link, relative
// links read from their own folder) so that the link stays and its target gets the new content.
Result<std::filesystem::path> write_target(const std::filesystem::path& target) {
  std::filesystem::path current = target;
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(current, error);
    if (error || status.type() != std::filesystem::file_type::symlink) return current;
    auto next = std::filesystem::read_symlink(current, error);
    if (error) return fail(os_error_text(error));
    current = next.is_absolute() ? next : folder_of(current) / next;
  }
  return fail(os_error_text(ELOOP));
}

// A new file "<name>.<extension>.<6 random characters>" beside `target`, created exclusively
// (never an existing file, never through a planted link), with `mode` before the umask.
Result<std::pair<int, std::filesystem::path>> create_temporary(const std::filesystem::path& target,
                                                               std::string_view extension, unsigned mode) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto random = random_bytes(6);
    std::string suffix;
    for (unsigned char byte : random) suffix += kLetters[byte % (sizeof kLetters - 1)];
    std::filesystem::path temp = target;
    temp += "." + std::string(extension) + "." + suffix;
    const int fd =
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, static_cast<mode_t>(mode));
    if (fd >= 0) return std::pair{fd, temp};
    if (errno != EEXIST) return fail(last_os_error_text());
  }
  return fail(os_error_text(EEXIST));
}

// `keep_mode`: an existing target's permissions pass to the new file (else it gets `mode`
// before the umask); an explicit `mode` is never widened by an existing file's.
Status write_atomic(const std::filesystem::path& given_target, std::string_view bytes, std::string_view temp_extension,
                    unsigned mode, bool keep_mode) {
  const std::filesystem::path target = TRY(write_target(given_target));
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);

  auto [fd, temp] = TRY(create_temporary(target, temp_extension, mode));
  auto give_up = [&temp](std::string message) -> Status {
    ::unlink(temp.c_str());
    return fail(std::move(message));
  };
  if (exists) {
    const mode_t kept = keep_mode ? (existing.st_mode & 07777) : (existing.st_mode & static_cast<mode_t>(mode) & 0777);
    if (::fchmod(fd, kept) != 0) {
      const std::string message = last_os_error_text();
      ::close(fd);
      return give_up(message);
    }
  }
  if (auto written = write_fully(fd, bytes); !written) {
    ::close(fd);
    return give_up(written.error());
  }
  if (::fsync(fd) != 0) {
    const std::string message = last_os_error_text();
    ::close(fd);
    return give_up(message);
  }
  if (::close(fd) != 0) return give_up(last_os_error_text());
  if (::rename(temp.c_str(), target.c_str()) != 0) return give_up(last_os_error_text());
  sync_folder(folder_of(target));
  return {};
}

}  // namespace

Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes, std::string_view temp_extension) {
  return write_atomic(target, bytes, temp_extension, 0666, true);
}

Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes, std::string_view temp_extension,
                         unsigned mode) {
  return write_atomic(target, bytes, temp_extension, mode, false);
}

namespace {

// Reads the open descriptor to its end, or until more than `max_bytes` came; closes it.
Result<std::string> read_and_close(int fd, std::uint64_t max_bytes) {
  std::string all;
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t got = detail::read_retrying(fd, chunk, sizeof chunk);
    if (got < 0) {
      const std::string message = last_os_error_text();
      ::close(fd);
      return fail(message);
    }
    if (got == 0) break;
    all.append(chunk, static_cast<std::size_t>(got));
    if (all.size() > max_bytes) {
      ::close(fd);
      return fail(file_too_large_text(max_bytes));
    }
  }
  ::close(fd);
  return all;
}

}  // namespace

Result<std::string> read_file(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(last_os_error_text());
  return read_and_close(fd, UINT64_MAX);
}

std::string file_too_large_text(std::uint64_t max_bytes) {
  return "file larger than " + std::to_string(max_bytes) + " bytes";
}

Result<std::string> read_regular_file(const std::filesystem::path& file, std::uint64_t max_bytes, bool follow_link) {
  const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (follow_link ? 0 : O_NOFOLLOW);
  const int fd = ::open(file.c_str(), flags);
  if (fd < 0) return fail(!follow_link && errno == ELOOP ? std::string(kLinkRefused) : last_os_error_text());
  return read_regular_descriptor(fd, max_bytes);
}

Result<std::string> read_regular_descriptor(int fd, std::uint64_t max_bytes) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const std::string message = last_os_error_text();
    ::close(fd);
    return fail(message);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return fail(S_ISDIR(info.st_mode) ? os_error_text(EISDIR) : std::string(kNotARegularFile));
  }
  if (static_cast<std::uint64_t>(info.st_size) > max_bytes) {
    ::close(fd);
    return fail(file_too_large_text(max_bytes));
  }
  return read_and_close(fd, max_bytes);
}

}  // namespace tarvoni::platform
