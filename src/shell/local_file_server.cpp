/*
 * Serves local files over HTTP on the loopback address, one request per connection. start() binds
 * the listener and launches an accepting thread, which gives each client its own detached thread;
 * that thread reads the request head, checks it in answer() and streams the opened file back. All
 * of them share one State, whose mutex guards the connection tables, while its opener, token and
 * port are set before any thread runs and are then only read. The destructor stops the accepting
 * thread first and then waits until the connection table is empty.
 */
#include "shell/local_file_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/hashing.hpp"
#include "core/random.hpp"
#include "core/url.hpp"
#include "core/os_error.hpp"
#include "shell/byte_range.hpp"
#include "shell/local_file_address.hpp"
#include "shell/request_head.hpp"
#include "shell/scheme_response.hpp"
#include "shell/schemes.hpp"

namespace tarvoni::shell {

namespace {

// Tested before each read of up to 4096 bytes, so the buffered head can reach 16384 + 4096 = 20480
// bytes before it is refused.
constexpr std::size_t kMaxRequestHead = 16 * 1024;
// Caps the buffer of each streaming thread: with 64 connections sending at once, the buffers take
// about 16 MiB.
constexpr std::size_t kChunk = 256 * 1024;
constexpr std::size_t kMaxConnections = 64;
// Connections that have not yet shown a whole request head with the right token. Past this many
// the oldest one gives its place to the newcomer, so clients that trickle bytes (or nothing) can
// never keep a real request out.
constexpr std::size_t kMaxUnverified = 16;
// The whole request head must arrive within this time, however it trickles in.
constexpr auto kRequestHeadDeadline = std::chrono::seconds(5);
// A client that takes no bytes for this long is let go (a paused player asks again, with a range).
constexpr int kSendTimeoutSeconds = 60;

// A send may take only part of the bytes, so the view is advanced until nothing is left.
// MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE that would end the
// process. An expired send timeout also comes back as an error, so a stalled client ends up as
// false here.
bool send_all(int socket, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// A new status sent by answer() needs its case here, otherwise its number goes out with the text
// of a 500.
const char* reason_for(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 206:
      return "Partial Content";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 416:
      return "Range Not Satisfiable";
    case 431:
      return "Request Header Fields Too Large";
    default:
      return "Internal Server Error";
  }
}

using Headers = std::vector<std::pair<std::string, std::string>>;

// Content-Length is written for every status, so callers must pass the length of the body even
// when they send none, as for HEAD.
std::string response_head(int status, std::uint64_t length, const Headers& headers) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason_for(status) + "\r\n";
  for (const auto& [name, value] : headers) head += name + ": " + value + "\r\n";
  head += "Content-Length: " + std::to_string(length) + "\r\n";
  head += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
  return head;
}

// The request is null when no head could be parsed; the text is then sent as the body. For HEAD
// the length of the text is announced but the text itself is left out, as HTTP requires.
void refuse(int socket, const Request* request, int status, const std::string& text, Headers headers = {}) {
  // TARVONI_DEBUG_SCHEMES=1 says on standard error why a page did not get a file.
  if (std::getenv("TARVONI_DEBUG_SCHEMES")) std::fprintf(stderr, "local file refused: %d %s\n", status, text.c_str());
  headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
  std::string message = response_head(status, text.size(), headers);
  if (!request || request->method != "HEAD") message += text;
  send_all(socket, message);
}

// Streams [first, first + length) of the file; false when the peer went away or the file shrank.
bool send_file_part(int socket, int file, std::uint64_t first, std::uint64_t length) {
  // Sized to the part when that is smaller than a chunk: 1000 bytes need a 1000-byte buffer, while
  // 1 MiB goes out through 256 KiB. A length of 0 still gives one byte, and the loop below does
  // not run.
  std::vector<char> buffer(
      static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, std::max<std::uint64_t>(length, 1))));
  std::uint64_t offset = first;
  std::uint64_t remaining = length;
  while (remaining > 0) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, buffer.size()));
    // Reads at an explicit offset, so a short read simply moves the offset on. Getting 0 bytes
    // while some remain means the file has become shorter than the announced length.
    ssize_t got = ::pread(file, buffer.data(), want, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    if (!send_all(socket, std::string_view(buffer.data(), static_cast<std::size_t>(got)))) return false;
    offset += static_cast<std::uint64_t>(got);
    remaining -= static_cast<std::uint64_t>(got);
  }
  return true;
}

}  // namespace

bool equal_in_constant_time(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  volatile unsigned char difference = 0;
  // Differences are gathered over the whole length instead of returning at the first one; volatile
  // keeps the compiler from cutting the loop short.
  for (std::size_t i = 0; i < a.size(); ++i) difference = difference | (a[i] ^ b[i]);
  return difference == 0;
}

// Owned jointly by the server object, the accepting thread and each connection's thread. The two
// descriptors close with the last owner, which may be a connection's thread just finishing.
struct LocalFileServer::State {
  Opener open;
  std::string token;
  std::uint16_t port = 0;
  int listener = -1;
  int wake = -1;  // eventfd: written to stop the accepting thread
  std::thread acceptor;

  std::mutex mutex;
  std::condition_variable idle;
  std::set<int> connections;  // open client sockets, each served by its own thread
  // Sockets not yet past their request head and token, by the order they came in.
  std::map<std::uint64_t, int> unverified;
  std::uint64_t next_arrival = 0;
  bool stopping = false;

  std::string host() const { return "127.0.0.1:" + std::to_string(port); }

  ~State() {
    if (listener >= 0) ::close(listener);
    if (wake >= 0) ::close(wake);
  }
  static void accept_loop(const std::shared_ptr<State>& self);
  void serve_connection(int socket, std::uint64_t arrival);
  void mark_verified(std::uint64_t arrival);
  void answer(int socket, const Request& request, std::uint64_t arrival);
};

// Takes the shared pointer, not a plain reference, because each connection's thread needs its own
// copy.
void LocalFileServer::State::accept_loop(const std::shared_ptr<State>& self) {
  const int listener = self->listener;
  const int wake = self->wake;
  auto& mutex = self->mutex;
  while (true) {
    pollfd fds[2] = {{listener, POLLIN, 0}, {wake, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Looked at before the listener, so a stop wins over clients still queued. Nothing reads the
    // eventfd, so it stays signalled once written.
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int socket = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) continue;
    std::uint64_t arrival = 0;
    {
      std::lock_guard lock(mutex);
      if (self->stopping) {
        ::close(socket);
        continue;
      }
      // Room first taken from the oldest connection that has not shown a valid request yet (its
      // thread sees its socket shut and lets go of the slot).
      const bool full = self->connections.size() >= kMaxConnections;
      // Arrival numbers only grow, so the first map entry is the oldest. With 16 waiting, the
      // newcomer replaces that one and the count stays at 16. The socket shut here is still open,
      // since its thread takes it out of this map under the same mutex before closing it.
      if ((full || self->unverified.size() >= kMaxUnverified) && !self->unverified.empty()) {
        if (std::getenv("TARVONI_DEBUG_SCHEMES"))
          std::fprintf(stderr, "local file: a connection without a request let go for a newcomer (%zu open)\n",
                       self->connections.size());
        ::shutdown(self->unverified.begin()->second, SHUT_RDWR);
        // Removed at once so that the next newcomer picks another victim. The socket stays in
        // `connections` until its thread closes it, so that set can briefly exceed its limit.
        self->unverified.erase(self->unverified.begin());
      } else if (full) {
        if (std::getenv("TARVONI_DEBUG_SCHEMES"))
          std::fprintf(stderr, "local file: a newcomer turned away, all %zu connections serving\n",
                       self->connections.size());
        ::close(socket);
        continue;
      }
      // Registered before the thread starts, so the destructor cannot miss a connection whose
      // thread has not run yet.
      self->connections.insert(socket);
      arrival = self->next_arrival++;
      self->unverified.emplace(arrival, socket);
    }
    // The thread keeps the state alive until it has let go of its socket.
    std::thread([self, socket, arrival] { self->serve_connection(socket, arrival); }).detach();
  }
}

// Keyed by arrival number, because socket numbers are reused after a close. Does nothing if the
// entry was already taken out for a newcomer.
void LocalFileServer::State::mark_verified(std::uint64_t arrival) {
  std::lock_guard lock(mutex);
  unverified.erase(arrival);
}

void LocalFileServer::State::serve_connection(int socket, std::uint64_t arrival) {
  timeval send_timeout{kSendTimeoutSeconds, 0};
  ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &send_timeout, sizeof send_timeout);
  // One fixed deadline for the whole head: each poll below gets only the time still left, so a
  // client sending a byte now and then gains nothing.
  const auto deadline = std::chrono::steady_clock::now() + kRequestHeadDeadline;
  std::string head;
  char buffer[4096];
  bool complete = false;
  while (head.size() <= kMaxRequestHead) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd ready{socket, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) break;
    // Poll may report data that is then not there. Without MSG_DONTWAIT the read could block past
    // the deadline; with it the loop returns to poll.
    ssize_t got = ::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // Also reached when the accepting thread or the destructor shuts the socket, which is how a
    // waiting thread is made to leave.
    if (got <= 0) break;
    head.append(buffer, static_cast<std::size_t>(got));
    // Searches the whole head again, since the blank line may be split between two reads.
    if (auto end = head.find("\r\n\r\n"); end != std::string::npos) {
      // Keeps the line end of the last header and drops the blank line and whatever followed it.
      head.resize(end + 2);
      complete = true;
      break;
    }
  }
  if (complete) {
    if (auto request = parse_request_head(head)) {
      answer(socket, *request, arrival);
    } else {
      refuse(socket, nullptr, 400, "malformed request");
    }
  } else if (head.size() > kMaxRequestHead) {
    refuse(socket, nullptr, 431, "request head too large");
  } else if (std::getenv("TARVONI_DEBUG_SCHEMES")) {
    std::fprintf(stderr, "local file: a connection closed without a whole request head (%zu bytes)\n", head.size());
  }
  ::shutdown(socket, SHUT_WR);
  {
    // Removal and close share one lock, so nobody can find in the tables a descriptor that is
    // already closed or reused by another connection.
    std::lock_guard lock(mutex);
    unverified.erase(arrival);
    connections.erase(socket);
    ::close(socket);
    if (connections.empty()) idle.notify_all();
  }
}

// The checks run from the cheapest to the file itself: host, token, method, path, then the opener.
// The opener is not called for a request that fails an earlier one.
void LocalFileServer::State::answer(int socket, const Request& request, std::uint64_t arrival) {
  // A page of another origin can reach this port through a host name rebound to 127.0.0.1; its
  // requests carry that name.
  auto hosts = request.values("host");
  if (hosts.size() != 1 || hosts.front() != host()) return refuse(socket, &request, 403, "forbidden host");

  std::string_view target = request.target;
  if (!target.starts_with('/')) return refuse(socket, &request, 400, "not a local-file address");
  target.remove_prefix(1);
  auto slash = target.find('/');
  // The token ends at the first "/", "?" or "#". A search that finds nothing gives npos, the
  // largest value, so the minimum picks the other one, or the whole rest when neither is found.
  std::string_view given_token = target.substr(0, std::min(slash, target.find_first_of("?#")));
  if (!equal_in_constant_time(given_token, token)) return refuse(socket, &request, 404, "not found");
  mark_verified(arrival);  // a client of ours: its slot is safe from newcomers now

  if (request.method != "GET" && request.method != "HEAD") {
    return refuse(socket, &request, 405, "method not allowed", {{"Allow", "GET, HEAD"}});
  }
  if (slash == std::string_view::npos) return refuse(socket, &request, 404, "not found");
  auto requested = local_file_path_from_component(target.substr(slash + 1));
  if (!requested) return refuse(socket, &request, 404, "not found");
  // Opened beneath its scope folder without following links, never blocking, regular files only.
  auto file = open(*requested);
  // The opener's refusal text goes to the client as the body.
  if (!file) return refuse(socket, &request, 403, file.error());
  const auto size = file->size();

  // Only the first Range header counts; without one the parser gets nullopt.
  auto ranges = request.values("range");
  RangeAnswer range =
      parse_range_header(ranges.empty() ? std::nullopt : std::optional<std::string_view>(ranges.front()), size);
  Headers headers = {{"Accept-Ranges", "bytes"}, {"Access-Control-Allow-Origin", std::string(kPageOrigin)}};
  if (range.kind == RangeKind::Unsatisfiable) {
    headers.emplace_back("Content-Range", content_range_value(range, size));
    send_all(socket, response_head(416, 0, headers));
    return;
  }
  // The type comes from the name of the file actually opened, which can differ from the requested
  // one when a link was resolved.
  headers.emplace_back("Content-Type", content_type_for(file->path().filename().string()));
  std::uint64_t first = 0;
  std::uint64_t length = size;
  int status = 200;
  if (range.kind == RangeKind::Partial) {
    status = 206;
    first = range.range.first;
    length = range.range.length();
    headers.emplace_back("Content-Range", content_range_value(range, size));
  }
  if (!send_all(socket, response_head(status, length, headers))) return;
  if (request.method == "HEAD") return;
  // The result is not used: the head with its length has gone out, so no other status can follow.
  // A part cut short shows to the client as a connection closed before the announced length.
  send_file_part(socket, file->fd(), first, length);
}

LocalFileServer::LocalFileServer(std::shared_ptr<State> state) : state_(std::move(state)) {}

// The descriptors are handed to the state only once both exist, so the failure paths before that
// close the listener themselves.
Result<std::unique_ptr<LocalFileServer>> LocalFileServer::start(Opener open) {
  auto state = std::make_shared<State>();
  state->open = std::move(open);
  state->token = to_hex(random_bytes(16));

  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return fail("cannot open the local-file server socket: " + last_os_error_text());
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose; getsockname below writes the chosen port back into `address`.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 64) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // Taken before close, which could overwrite errno.
    std::string error = last_os_error_text();
    ::close(listener);
    return fail("cannot listen on 127.0.0.1: " + error);
  }
  int wake = ::eventfd(0, EFD_CLOEXEC);
  if (wake < 0) {
    std::string error = last_os_error_text();
    ::close(listener);
    return fail("cannot start the local-file server: " + error);
  }
  state->listener = listener;
  state->wake = wake;
  state->port = ntohs(address.sin_port);
  // Started last, after the port and descriptors are set, because the thread reads them without
  // the lock.
  state->acceptor = std::thread([state] { State::accept_loop(state); });
  return std::unique_ptr<LocalFileServer>(new LocalFileServer(std::move(state)));
}

// The order matters: once the accepting thread is joined, no connection can be added, so shutting
// the listed sockets reaches them all. The shutdown wakes threads blocked in poll or send.
LocalFileServer::~LocalFileServer() {
  State& state = *state_;
  std::uint64_t one = 1;
  if (::write(state.wake, &one, sizeof one) < 0) { /* the thread then ends with the process */
  }
  if (state.acceptor.joinable()) state.acceptor.join();
  std::unique_lock lock(state.mutex);
  state.stopping = true;
  for (int socket : state.connections) ::shutdown(socket, SHUT_RDWR);
  // Waiting releases the mutex, which the connection threads need to take themselves off the list.
  // Their answers are finished by then, so the opener is not called after the destructor returns.
  state.idle.wait(lock, [&] { return state.connections.empty(); });
}

std::uint16_t LocalFileServer::port() const { return state_->port; }
const std::string& LocalFileServer::token() const { return state_->token; }
std::string LocalFileServer::origin() const { return "http://" + state_->host(); }
std::string LocalFileServer::base() const { return origin() + "/" + state_->token; }
// Builds the form that answer() takes apart: the token up to the first slash, then the encoded
// path.
std::string LocalFileServer::address(const std::filesystem::path& file) const {
  return base() + "/" + percent_encode(file.string());
}

}  // namespace tarvoni::shell
