#pragma once
// A TCP listener on a local address, with non-blocking accepts, and the connections it accepts.
// Used for the sign-in redirect on the loopback address.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tarvoni::platform {

class TcpConnection {
 public:
  explicit TcpConnection(int fd = -1) : fd_(fd) {}
  TcpConnection(TcpConnection&& other) noexcept;
  TcpConnection& operator=(TcpConnection&& other) noexcept;
  ~TcpConnection();

  // The bytes up to and including the first "\n" (at most 8 KiB; more ends the line there).
  // Nothing when `limit` passes or `stop` answers true (asked every 100 ms) first, or when the
  // peer closes before a line feed came; the system's error text when reading fails.
  Result<std::optional<std::string>> read_line(std::chrono::milliseconds limit, const std::function<bool()>& stop);
  // Writes everything, repeating interrupted writes; other failures are ignored.
  void write_all(std::string_view bytes);
  void close();
  bool is_open() const { return fd_ >= 0; }

 private:
  int fd_;
};

class TcpListener {
 public:
  // Listens on host ("127.0.0.1", "localhost" or another IPv4 address or name) and port. The
  // address may be reused while an earlier connection lingers, but never while another socket
  // listens there. The message is the system's error text.
  static Result<TcpListener> bind(std::string_view host, std::uint16_t port);

  TcpListener(TcpListener&& other) noexcept;
  TcpListener& operator=(TcpListener&& other) noexcept;
  ~TcpListener();

  Status set_nonblocking();
  // A waiting connection, or nothing when none waits (non-blocking mode).
  Result<std::optional<TcpConnection>> accept();
  void close();

 private:
  explicit TcpListener(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace tarvoni::platform
