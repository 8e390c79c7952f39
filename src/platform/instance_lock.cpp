/*
 * Keeps one holder per folder through an flock on a lock file, and lets other launches pass text
 * to that holder over a Unix stream socket beside it. A launch calls acquire first; the winner
 * then calls listen, and a launch that gets no lock can use send_to_instance. Each connection
 * carries one message, whose end is marked by the sender closing. The descriptors and the listener
 * thread live in a heap-allocated State, whose destructor undoes everything in a fixed order.
 */
#include "platform/instance_lock.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "core/os_error.hpp"
#include "platform/posix_io.hpp"

namespace tarvoni::platform {

namespace {

constexpr const char* kLockName = "instance.lock";
constexpr const char* kSocketName = "instance.sock";
constexpr std::size_t kMessageLimit = 1024 * 1024;

Result<sockaddr_un> socket_address(const std::filesystem::path& folder) {
  const std::string path = (folder / kSocketName).string();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The terminating NUL must fit too: with Linux's 108-byte sun_path, a path of 107 bytes passes
  // and one of 108 is refused.
  if (path.size() >= sizeof address.sun_path) return fail("the instance socket path is too long: " + path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

// The kernel records the peer's credentials at connect time, so the sender cannot state them
// itself. A failed query counts as another user.
bool same_user(int connection) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

// The whole message, read until the sender closes (a stalled sender is given up after 2 s).
std::optional<std::string> read_message(int connection) {
  timeval timeout{2, 0};
  ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string message;
  char chunk[8192];
  for (;;) {
    const ssize_t got = detail::read_retrying(connection, chunk, sizeof chunk);
    // A sender that closes without writing yields an empty message, which is still delivered;
    // nullopt alone means that the message is dropped.
    if (got == 0) return message;
    if (got < 0) return std::nullopt;
    message.append(chunk, static_cast<std::size_t>(got));
    // Checked after appending, so exactly 1048576 bytes pass and one more drops the whole message
    // rather than cutting it.
    if (message.size() > kMessageLimit) return std::nullopt;
  }
}

}  // namespace

struct InstanceLock::State {
  std::filesystem::path folder;
  int lock_fd = -1;
  int listen_fd = -1;
  int stop_pipe[2] = {-1, -1};
  std::thread listener;

  ~State() {
    // The thread polls raw descriptor numbers, so it must have ended before they are closed and
    // can be reused. A message callback still running is waited for, so it must not destroy the
    // lock itself.
    if (listener.joinable()) {
      const char stop = 's';
      ssize_t ignored = ::write(stop_pipe[1], &stop, 1);
      (void)ignored;
      listener.join();
    }
    // Skipped when this State never opened a socket, so a launch refused the lock leaves the
    // holder's socket file alone. The file goes while the lock is still held, or it could be the
    // next holder's.
    if (listen_fd >= 0) {
      detail::close_quietly(listen_fd);
      std::error_code error;
      std::filesystem::remove(folder / kSocketName, error);
    }
    detail::close_quietly(stop_pipe[0]);
    detail::close_quietly(stop_pipe[1]);
    detail::close_quietly(lock_fd);  // releases the lock
  }
};

InstanceLock::InstanceLock(std::unique_ptr<State> state) : state_(std::move(state)) {}
InstanceLock::InstanceLock(InstanceLock&&) noexcept = default;
// Assigning over a held lock destroys its old State, which stops that listener and releases that
// lock.
InstanceLock& InstanceLock::operator=(InstanceLock&&) noexcept = default;
InstanceLock::~InstanceLock() = default;

Result<std::optional<InstanceLock>> InstanceLock::acquire(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return fail(os_error_text(error));
  auto state = std::make_unique<State>();
  state->folder = folder;
  state->lock_fd = ::open((folder / kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (state->lock_fd < 0) return fail(last_os_error_text());
  // The lock belongs to this open file, not to the process, so a second acquire in the same
  // program is refused as well. The lock file's mere existence means nothing.
  if (::flock(state->lock_fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return std::optional<InstanceLock>();
    return fail(last_os_error_text());
  }
  return std::optional<InstanceLock>(InstanceLock(std::move(state)));
}

Status InstanceLock::listen(std::function<void(std::string)> on_message) {
  State& state = *state_;
  if (state.listener.joinable()) return fail("already listening");
  const sockaddr_un address = TRY(socket_address(state.folder));
  state.listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (state.listen_fd < 0) return fail(last_os_error_text());
  // A socket left by a program that held the lock before us is stale: we hold the lock now.
  ::unlink(address.sun_path);
  // bind creates the socket file under the umask, so 0077 leaves it to the owner alone. The mask
  // is process-wide and is put back at once.
  const mode_t old_mask = ::umask(0077);
  const int bound = ::bind(state.listen_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::umask(old_mask);
  if (bound != 0 || ::listen(state.listen_fd, 8) != 0) return fail(last_os_error_text());
  if (::pipe2(state.stop_pipe, O_CLOEXEC) != 0) return fail(last_os_error_text());

  const int listen_fd = state.listen_fd;
  const int stop_fd = state.stop_pipe[0];
  state.listener = std::thread([listen_fd, stop_fd, on_message = std::move(on_message)] {
    for (;;) {
      pollfd entries[2] = {{listen_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
      if (::poll(entries, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Looked at before the socket, so a stop request wins over waiting connections.
      if (entries[1].revents != 0) return;
      const int connection = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      std::optional<std::string> message;
      if (same_user(connection)) message = read_message(connection);
      detail::close_quietly(connection);
      if (message) on_message(std::move(*message));
    }
  });
  return {};
}

// Success means the bytes were handed to the socket; no answer is read, so a message dropped by
// the holder can go unnoticed.
Status send_to_instance(const std::filesystem::path& folder, std::string_view message) {
  const sockaddr_un address = TRY(socket_address(folder));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(last_os_error_text());
  Status sent;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    sent = fail(last_os_error_text());
  } else {
    while (!message.empty()) {
      const ssize_t written = detail::write_without_sigpipe(fd, message.data(), message.size());
      if (written < 0) {
        sent = fail(last_os_error_text());
        break;
      }
      message.remove_prefix(static_cast<std::size_t>(written));
    }
  }
  detail::close_quietly(fd);
  return sent;
}

bool session_bus_available() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (error) g_error_free(error);
  if (!bus) return false;
  g_object_unref(bus);  // the shared connection stays for the application
  return true;
}

}  // namespace tarvoni::platform
