#include "platform/shared_read_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "core/os_error.hpp"
#include "platform/posix_io.hpp"

namespace tarvoni::platform {

SharedReadFile::SharedReadFile(SharedReadFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

SharedReadFile& SharedReadFile::operator=(SharedReadFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) detail::close_quietly(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

SharedReadFile::~SharedReadFile() {
  if (fd_ >= 0) detail::close_quietly(fd_);
}

std::expected<SharedReadFile, SharedReadFile::OpenError> SharedReadFile::open(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::unexpected(OpenError::Unreadable);
  SharedReadFile opened(fd);
  // A read lease is refused (EAGAIN) while any process has the file open for writing. The lease is
  // dropped at once; its break notice, should a writer open the file in between, is a signal that
  // is ignored by default rather than SIGIO, which would end the program.
  if (::fcntl(fd, F_SETSIG, SIGURG) == 0) {
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
      (void)::fcntl(fd, F_SETLEASE, F_UNLCK);
    } else if (errno == EAGAIN) {
      return std::unexpected(OpenError::BeingWritten);
    }
  }
  return opened;
}

Result<SharedReadFile::Facts> SharedReadFile::facts() const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return fail(last_os_error_text());
  return Facts{S_ISREG(info.st_mode), static_cast<std::uint64_t>(info.st_size),
               static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

Result<std::size_t> SharedReadFile::read(char* buffer, std::size_t size) {
  const ssize_t got = detail::read_retrying(fd_, buffer, size);
  if (got < 0) return fail(last_os_error_text());
  return static_cast<std::size_t>(got);
}

Result<std::size_t> SharedReadFile::read_at(std::uint64_t offset, char* buffer, std::size_t size) const {
  std::size_t filled = 0;
  while (filled < size) {
    const ssize_t got = ::pread(fd_, buffer + filled, size - filled, static_cast<off_t>(offset + filled));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(last_os_error_text());
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  return filled;
}

Status SharedReadFile::rewind() {
  if (::lseek(fd_, 0, SEEK_SET) != 0) return fail(last_os_error_text());
  return {};
}

}  // namespace tarvoni::platform
