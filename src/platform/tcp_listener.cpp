/*
 * Opens an IPv4 listening socket and exchanges lines and bytes with the peers that connect to it.
 * TcpListener::bind resolves the host and returns a listener that owns the socket; accept wraps
 * each new descriptor in a TcpConnection, whose read_line and write_all carry the traffic. Both
 * classes hold one descriptor, with -1 for none, and a move leaves -1 behind so that a single
 * object closes it.
 */
#include "platform/tcp_listener.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "core/os_error.hpp"
#include "platform/posix_io.hpp"

namespace tarvoni::platform {
namespace {

constexpr std::size_t kMaxLine = 8 * 1024;

Result<in_addr> resolve_ipv4(std::string_view host) {
  in_addr address{};
  const std::string name = host == "localhost" ? std::string("127.0.0.1") : std::string(host);
  if (::inet_pton(AF_INET, name.c_str(), &address) == 1) return address;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int status = ::getaddrinfo(name.c_str(), nullptr, &hints, &found);
  if (status != 0 || found == nullptr) return fail(std::string(::gai_strerror(status)));
  // Only the first result is used. The cast holds because the hints ask for AF_INET alone, and the
  // address is copied out before the list is freed.
  address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
  ::freeaddrinfo(found);
  return address;
}

}  // namespace

TcpConnection::TcpConnection(TcpConnection&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
TcpConnection& TcpConnection::operator=(TcpConnection&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far is closed first, or overwriting fd_ would leak it; the self-check
    // keeps this close from destroying the one being moved.
    close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}
TcpConnection::~TcpConnection() { close(); }

void TcpConnection::close() {
  if (fd_ >= 0) detail::close_quietly(fd_);
  fd_ = -1;
}

Result<std::optional<std::string>> TcpConnection::read_line(std::chrono::milliseconds limit,
                                                            const std::function<bool()>& stop) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string line;
  while (line.size() < kMaxLine) {
    if (stop && stop()) return std::optional<std::string>{};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::optional<std::string>{};
    pollfd waiting{fd_, POLLIN, 0};
    // Waits in slices of at most 100 ms so that stop is asked again in between: with 250 ms left
    // the slices are 100, 100 and about 50.
    const int ready = ::poll(&waiting, 1, static_cast<int>(std::min<long>(left.count(), 100)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return fail(last_os_error_text());
    }
    if (ready == 0) continue;
    char c = 0;
    // One byte per read, since anything taken beyond the line feed would be lost to the next
    // read_line call.
    const ssize_t got = detail::read_retrying(fd_, &c, 1);
    if (got < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return fail(last_os_error_text());
    }
    if (got == 0) return std::optional<std::string>{};
    line.push_back(c);
    if (c == '\n') break;
  }
  return std::optional<std::string>(std::move(line));
}

void TcpConnection::write_all(std::string_view bytes) {
  while (!bytes.empty() && fd_ >= 0) {
    const ssize_t written = detail::write_without_sigpipe(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // A full send buffer gets up to one second to drain; if it does not, the rest of the bytes
        // is dropped without a report.
        pollfd waiting{fd_, POLLOUT, 0};
        if (::poll(&waiting, 1, 1000) > 0) continue;
      }
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

Result<TcpListener> TcpListener::bind(std::string_view host, std::uint16_t port) {
  const in_addr address = TRY(resolve_ipv4(host));
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(last_os_error_text());
  // Owns the descriptor from here on, so the failing return below closes it; the error text is
  // built before that, while errno still belongs to bind or listen.
  TcpListener listener(fd);
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in socket_address{};
  socket_address.sin_family = AF_INET;
  socket_address.sin_addr = address;
  socket_address.sin_port = htons(port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&socket_address), sizeof socket_address) != 0 || ::listen(fd, 16) != 0) {
    return fail(last_os_error_text());
  }
  return listener;
}

TcpListener::TcpListener(TcpListener&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
TcpListener& TcpListener::operator=(TcpListener&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}
TcpListener::~TcpListener() { close(); }

void TcpListener::close() {
  if (fd_ >= 0) detail::close_quietly(fd_);
  fd_ = -1;
}

Status TcpListener::set_nonblocking() {
  const int flags = ::fcntl(fd_, F_GETFL);
  // F_SETFL replaces the whole set of status flags, so the new one is added to those just read.
  if (flags < 0 || ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK) != 0) return fail(last_os_error_text());
  return {};
}

Result<std::optional<TcpConnection>> TcpListener::accept() {
  for (;;) {
    // On Linux the new socket does not inherit O_NONBLOCK from the listener, so connections start
    // out blocking; close-on-exec is not inherited either and is asked for here.
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) return std::optional<TcpConnection>(TcpConnection(fd));
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return std::optional<TcpConnection>{};
    // A connection that went away before it was taken is no failure of the listener.
    if (errno == ECONNABORTED) return std::optional<TcpConnection>{};
    return fail(last_os_error_text());
  }
}

}  // namespace tarvoni::platform
