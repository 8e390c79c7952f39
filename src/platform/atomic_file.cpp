// Atomic replacement of files: temporary file beside the target, fsync, rename, fsync of the
// folder (the Linux form of a write-through replacing move).
#include "platform/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/os_error.hpp"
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

Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes,
                         std::string_view temp_extension) {
  return write_file_atomic(target, bytes, temp_extension, 0666);
}

Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes,
                         std::string_view temp_extension, unsigned mode) {
  std::filesystem::path temp = target;
  temp += ".";
  temp += std::string(temp_extension);

  // A temporary file left by a crash is replaced by a fresh one, so the new file always gets
  // `mode` and is never a symbolic link planted under that name.
  ::unlink(temp.c_str());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return fail(last_os_error_text());
  auto give_up = [&temp](std::string message) -> Status {
    ::unlink(temp.c_str());
    return fail(std::move(message));
  };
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

Result<std::string> read_file(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(last_os_error_text());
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
  }
  ::close(fd);
  return all;
}

}  // namespace tarvoni::platform
