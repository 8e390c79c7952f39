// Pipe ends of child processes and the line splitter over them.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "core/os_error.hpp"
#include "platform/posix_io.hpp"
#include "platform/process.hpp"

namespace tarvoni::platform {

namespace detail {

ssize_t write_without_sigpipe(int fd, const char* data, std::size_t size) {
  sigset_t pipe_set;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  sigset_t old_mask;
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old_mask);
  sigset_t pending;
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;

  ssize_t written;
  do {
    written = ::write(fd, data, size);
  } while (written < 0 && errno == EINTR);
  const int saved = errno;

  // The kernel raises SIGPIPE for a write that fails with EPIPE, and also for one that stops short
  // because the reader went away mid-write (it then answers the bytes written so far).
  if (!was_pending && (written < 0 ? saved == EPIPE : static_cast<std::size_t>(written) < size)) {
    sigpending(&pending);
    const timespec no_wait{};
    if (sigismember(&pending, SIGPIPE) == 1) {
      while (sigtimedwait(&pipe_set, nullptr, &no_wait) < 0 && errno == EINTR) {
      }
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  errno = saved;
  return written;
}

ssize_t read_retrying(int fd, char* buffer, std::size_t size) {
  ssize_t got;
  do {
    got = ::read(fd, buffer, size);
  } while (got < 0 && errno == EINTR);
  return got;
}

void close_quietly(int fd) {
  if (fd >= 0) ::close(fd);
}

}  // namespace detail

// ---- ReadPipe

ReadPipe::ReadPipe(ReadPipe&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

ReadPipe& ReadPipe::operator=(ReadPipe&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

ReadPipe::~ReadPipe() { close(); }

void ReadPipe::close() {
  detail::close_quietly(fd_);
  fd_ = -1;
}

Result<std::size_t> ReadPipe::read(char* buffer, std::size_t size) {
  if (fd_ < 0) return fail(os_error_text(EBADF));
  const ssize_t got = detail::read_retrying(fd_, buffer, size);
  if (got < 0) return fail(last_os_error_text());
  return static_cast<std::size_t>(got);
}

Result<std::string> ReadPipe::read_to_end() {
  std::string all;
  char chunk[8192];
  for (;;) {
    const std::size_t got = TRY(read(chunk, sizeof chunk));
    if (got == 0) return all;
    all.append(chunk, got);
  }
}

// ---- WritePipe

WritePipe::WritePipe(WritePipe&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

WritePipe& WritePipe::operator=(WritePipe&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

WritePipe::~WritePipe() { close(); }

void WritePipe::close() {
  detail::close_quietly(fd_);
  fd_ = -1;
}

Status WritePipe::write_all(std::string_view bytes) {
  if (fd_ < 0) return fail(os_error_text(EBADF));
  while (!bytes.empty()) {
    const ssize_t written = detail::write_without_sigpipe(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // A non-blocking descriptor: wait until the reader makes room.
        pollfd entry{fd_, POLLOUT, 0};
        ::poll(&entry, 1, -1);
        continue;
      }
      return fail(last_os_error_text());
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

Result<std::size_t> WritePipe::write_some(std::string_view bytes, std::chrono::milliseconds wait) {
  if (fd_ < 0) return fail(os_error_text(EBADF));
  if (bytes.empty()) return std::size_t{0};
  pollfd entry{fd_, POLLOUT, 0};
  const int ready = ::poll(&entry, 1, static_cast<int>(wait.count()));
  if (ready < 0) return errno == EINTR ? Result<std::size_t>(std::size_t{0}) : fail(last_os_error_text());
  if (ready == 0) return std::size_t{0};
  // Non-blocking for this one write, so a write larger than the free room returns what fitted.
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0 && !(flags & O_NONBLOCK)) ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
  const ssize_t written = detail::write_without_sigpipe(fd_, bytes.data(), bytes.size());
  const int saved = errno;
  if (flags >= 0 && !(flags & O_NONBLOCK)) ::fcntl(fd_, F_SETFL, flags);
  if (written < 0) {
    if (saved == EAGAIN || saved == EWOULDBLOCK || saved == EINTR) return std::size_t{0};
    return fail(os_error_text(saved));
  }
  return static_cast<std::size_t>(written);
}

// ---- LineReader

void LineReader::end_dropped_line(std::size_t tail) {
  const std::size_t length = dropped_bytes_ + tail;
  dropping_ = false;
  dropped_bytes_ = 0;
  if (dropped_) dropped_(length);
}

Result<std::optional<std::string>> LineReader::next() {
  constexpr std::size_t kChunk = 64 * 1024;
  for (;;) {
    const std::size_t newline = buffer_.find('\n', start_ + scanned_);
    if (newline != std::string::npos) {
      const std::size_t begin = start_;
      const std::size_t length = newline - begin;
      start_ = newline + 1;
      scanned_ = 0;
      if (dropping_ || length > max_line_) {
        end_dropped_line(length);
        continue;
      }
      std::string line = buffer_.substr(begin, length);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return std::optional<std::string>(std::move(line));
    }
    // No line end in what is held: let go of an over-long line's bytes, else keep the line's start.
    const std::size_t held = buffer_.size() - start_;
    if (dropping_ || held > max_line_) {
      dropping_ = true;
      dropped_bytes_ += held;
      buffer_.clear();
      start_ = 0;
    } else if (start_ > 0) {
      buffer_.erase(0, start_);
      start_ = 0;
    }
    scanned_ = buffer_.size();
    if (eof_) {
      if (dropping_) {
        end_dropped_line(0);
        return std::optional<std::string>();
      }
      if (buffer_.empty()) return std::optional<std::string>();
      // The last line had no "\n": returned as it is (a lone "\r" there is data, not a line end).
      std::string line = std::move(buffer_);
      buffer_.clear();
      scanned_ = 0;
      return std::optional<std::string>(std::move(line));
    }
    char chunk[kChunk];
    const std::size_t got = TRY(pipe_.read(chunk, sizeof chunk));
    if (got == 0)
      eof_ = true;
    else
      buffer_.append(chunk, got);
  }
}

}  // namespace tarvoni::platform
