/*
 * Drives a real LocalFileServer over loopback sockets and checks which requests get file bytes and
 * which are refused. The fixture builds a folder tree, at first allows only its videos folder in a
 * LocalFileScope, and gives the server a callback that opens files through that scope, so a test
 * can change the tree or the scope while the server runs. exchange() sends hand-written requests
 * and parses the answer; the large-file test uses the HTTP client instead. The later tests hold
 * sockets open or call the scope directly to check shutdown, FIFOs, swapped folders and slow
 * clients. The server has to end before the scope its callback reads.
 */
#include "shell/local_file_server.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <vector>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "core/http_client.hpp"
#include "core/url.hpp"
#include "shell/local_file_scope.hpp"
#include "support/slowness.hpp"

namespace fs = std::filesystem;
using tarvoni::shell::LocalFileScope;
using tarvoni::shell::LocalFileServer;

namespace {

// The status stays 0 when no complete response head arrived, so a dropped connection fails a
// status check instead of looking like an answer.
struct RawResponse {
  int status = 0;
  // Parsing assigns by name, so a header sent twice keeps only its last value.
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;
};

// Sends the bytes as they are over a new loopback connection and reads the answer to its end
// (the server closes every connection after one answer).
RawResponse exchange(std::uint16_t port, const std::string& request) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // MSG_NOSIGNAL turns a connection the peer already closed into a failed expectation; without it
  // SIGPIPE could end the whole test program.
  EXPECT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  std::string raw;
  char buffer[65536];
  // Zero (closed) and -1 (error) both end the loop, and what came before is still parsed. The body
  // is therefore what was really sent, whatever Content-Length says, which is how the HEAD rows
  // can expect an empty one.
  for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
    raw.append(buffer, static_cast<std::size_t>(got));
  ::close(fd);

  RawResponse response;
  auto head_end = raw.find("\r\n\r\n");
  if (head_end == std::string::npos) return response;
  std::string head = raw.substr(0, head_end);
  response.body = raw.substr(head_end + 4);
  // In "HTTP/1.1 206 ..." the first space is at 8, so the three characters from 9 give 206.
  response.status = std::stoi(head.substr(head.find(' ') + 1, 3));
  // `at` is the line break before a header, so the status line is skipped. After the last header
  // `next` is npos, which takes the rest of the head and then ends the loop.
  for (std::size_t at = head.find("\r\n"); at != std::string::npos;) {
    std::size_t next = head.find("\r\n", at + 2);
    // With breaks at 15 and 40, the line is the 23 characters from 17 to 39.
    std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
    auto colon = line.find(':');
    std::string name = line.substr(0, colon);
    // tolower is undefined for negative values, so the character goes through unsigned char first.
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Relies on exactly one space after the colon.
    response.headers[name] = line.substr(colon + 2);
    at = next;
  }
  return response;
}

class LocalFileServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time out of each other's
    // folders.
    root = fs::temp_directory_path() / ("tarvoni-file-server-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "videos" / "clips");
    fs::create_directories(root / "documents");
    // 1000 bytes whose values show where a slice came from.
    for (int i = 0; i < 1000; ++i) clip_bytes += static_cast<char>('a' + i % 26);
    // The space in the name makes percent-encoding matter. The temporary stream closes at the end
    // of the statement, so the bytes are on disk before the server starts.
    std::ofstream(root / "videos" / "clips" / "a b.mp4", std::ios::binary) << clip_bytes;
    std::ofstream(root / "documents" / "secret.txt") << "hidden content";
    // Both links lie inside the allowed folder but lead to documents, so a check of the path's
    // text alone would accept them.
    fs::create_symlink(root / "documents" / "secret.txt", root / "videos" / "link-out.txt");
    fs::create_symlink(root / "documents", root / "videos" / "folder-out");
    clip = root / "videos" / "clips" / "a b.mp4";
    ASSERT_TRUE(scope.allow_directory(root / "videos"));
    // The scope is asked when a file is opened, not copied at the start, so a folder allowed later
    // counts without a restart.
    auto started = LocalFileServer::start([this](const fs::path& file) { return scope.open(file); });
    ASSERT_TRUE(started) << started.error();
    server = std::move(*started);
  }
  void TearDown() override {
    // Stop the server first, while the scope and the files it may still be reading exist.
    server.reset();
    fs::remove_all(root);
  }

  std::string host() const { return "127.0.0.1:" + std::to_string(server->port()); }
  // The request target of a file's address.
  std::string target(const fs::path& file) const {
    return "/" + server->token() + "/" + tarvoni::percent_encode(file.string());
  }
  // `extra` must be whole header lines, each ending in CRLF, because the last CRLF here closes the
  // head.
  RawResponse get(const std::string& target_text, const std::string& extra = "", const std::string& method = "GET") {
    return exchange(server->port(),
                    method + " " + target_text + " HTTP/1.1\r\nHost: " + host() + "\r\n" + extra + "\r\n");
  }

  fs::path root;
  fs::path clip;
  std::string clip_bytes;
  LocalFileScope scope;
  // Declared after `scope` so that it is destroyed before it, even if TearDown did not reset it.
  std::unique_ptr<LocalFileServer> server;
};

TEST_F(LocalFileServerTest, AddressesCarryARandomTokenOnTheLoopbackOrigin) {
  EXPECT_EQ(server->token().size(), 32u);
  EXPECT_EQ(server->token().find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(server->origin(), "http://" + host());
  EXPECT_EQ(server->address(clip), server->origin() + target(clip));
  // Both servers run at once, so equal ports or tokens would mean they are not made per instance.
  // No file is requested, so the callback may refuse everything.
  auto other = LocalFileServer::start(
      [](const fs::path&) -> tarvoni::Result<tarvoni::shell::OpenedFile> { return tarvoni::fail("no"); });
  ASSERT_TRUE(other);
  EXPECT_NE((*other)->token(), server->token());
  EXPECT_NE((*other)->port(), server->port());
}

TEST_F(LocalFileServerTest, AnswersOnlyGoodRequestsForFilesInsideTheScope) {
  const std::string token = server->token();
  std::string wrong_token = token;
  // Changes one digit to one that surely differs: 'a' becomes 'b', anything else becomes 'a'. The
  // length stays 32, so only the content can be what is refused.
  wrong_token[0] = wrong_token[0] == 'a' ? 'b' : 'a';
  const std::string encoded_clip = tarvoni::percent_encode(clip.string());
  // For cases that need their own request line or Host header, which get() always writes
  // correctly.
  auto raw = [&](std::string text) { return exchange(server->port(), std::move(text)); };
  struct Case {
    std::string name;
    RawResponse response;
    int status;
  };
  const Case cases[] = {
      {"whole file", get(target(clip)), 200},
      {"query ignored", get(target(clip) + "?v=1"), 200},
      {"wrong token", get("/" + wrong_token + "/" + encoded_clip), 404},
      {"token prefix", get("/" + token.substr(0, 31) + "/" + encoded_clip), 404},
      {"no token", get("/" + encoded_clip), 404},
      {"token only", get("/" + token), 404},
      {"no path", get("/" + token + "/"), 404},
      {"relative path", get("/" + token + "/" + tarvoni::percent_encode("videos/clips/a b.mp4")), 404},
      {"folder (no listing)", get(target(root / "videos" / "clips")), 403},
      {"missing file", get(target(root / "videos" / "none.mp4")), 403},
      {"outside the scope", get(target(root / "documents" / "secret.txt")), 403},
      {"dot-dot escape", get(target(root / "videos" / ".." / "documents" / "secret.txt")), 403},
      {"symlink to a file outside", get(target(root / "videos" / "link-out.txt")), 403},
      {"symlink to a folder outside", get(target(root / "videos" / "folder-out" / "secret.txt")), 403},
      {"POST", get(target(clip), "Content-Length: 0\r\n", "POST"), 405},
      {"PUT", get(target(clip), "", "PUT"), 405},
      {"OPTIONS", get(target(clip), "", "OPTIONS"), 405},
      {"Host of a rebound name",
       raw("GET " + target(clip) + " HTTP/1.1\r\nHost: evil.example:" + std::to_string(server->port()) + "\r\n\r\n"),
       403},
      {"Host without port", raw("GET " + target(clip) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"), 403},
      {"Host localhost",
       raw("GET " + target(clip) + " HTTP/1.1\r\nHost: localhost:" + std::to_string(server->port()) + "\r\n\r\n"), 403},
      {"no Host", raw("GET " + target(clip) + " HTTP/1.0\r\n\r\n"), 403},
      {"two Host headers",
       raw("GET " + target(clip) + " HTTP/1.1\r\nHost: " + host() + "\r\nHost: " + host() + "\r\n\r\n"), 403},
      {"absolute-form target", raw("GET " + server->address(clip) + " HTTP/1.1\r\nHost: " + host() + "\r\n\r\n"), 400},
      {"malformed request line", raw("GET\r\nHost: " + host() + "\r\n\r\n"), 400},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.response.status, c.status) << c.name << ": " << c.response.body;
    // A missing header compares as an empty string and fails with the case's name, where at()
    // would throw.
    EXPECT_EQ(c.response.headers.count("cache-control") ? c.response.headers.at("cache-control") : "", "no-store")
        << c.name;
    if (c.status == 200) {
      EXPECT_EQ(c.response.body, clip_bytes) << c.name;
      EXPECT_EQ(c.response.headers.at("content-type"), "video/mp4") << c.name;
      EXPECT_EQ(c.response.headers.at("accept-ranges"), "bytes") << c.name;
      EXPECT_EQ(c.response.headers.at("content-length"), "1000") << c.name;
    } else {
      // A refusal must not carry the outside file's text in its body either.
      EXPECT_EQ(c.response.body.find("hidden content"), std::string::npos) << c.name;
    }
    if (c.status == 405) {
      EXPECT_EQ(c.response.headers.at("allow"), "GET, HEAD") << c.name;
    }
  }
}

TEST_F(LocalFileServerTest, HonoursOneByteRangeAndHead) {
  struct Case {
    std::string name;
    std::string range;  // empty: no Range header
    std::string method;
    int status;
    std::string content_range;  // empty: none expected
    std::string content_length;
    std::string body;
  };
  // Range ends are inclusive: 500-503 is 4 bytes. An end past the file is cut to 999, so 995-5000
  // gives 5 bytes, and the suffix -3 starts at 1000 - 3 = 997. Byte 1000 is the first one past the
  // end, hence 416. HEAD reports the length GET would have but sends no body.
  const Case cases[] = {
      {"first bytes", "bytes=0-9", "GET", 206, "bytes 0-9/1000", "10", clip_bytes.substr(0, 10)},
      {"middle", "bytes=500-503", "GET", 206, "bytes 500-503/1000", "4", clip_bytes.substr(500, 4)},
      {"open end", "bytes=990-", "GET", 206, "bytes 990-999/1000", "10", clip_bytes.substr(990)},
      {"suffix", "bytes=-3", "GET", 206, "bytes 997-999/1000", "3", clip_bytes.substr(997)},
      {"end past the file", "bytes=995-5000", "GET", 206, "bytes 995-999/1000", "5", clip_bytes.substr(995)},
      {"start past the end", "bytes=1000-", "GET", 416, "bytes */1000", "0", ""},
      {"several ranges: whole file", "bytes=0-1,5-6", "GET", 200, "", "1000", clip_bytes},
      {"malformed: whole file", "pages=1-2", "GET", 200, "", "1000", clip_bytes},
      {"HEAD", "", "HEAD", 200, "", "1000", ""},
      {"HEAD of a range", "bytes=10-19", "HEAD", 206, "bytes 10-19/1000", "10", ""},
      {"HEAD unsatisfiable", "bytes=2000-", "HEAD", 416, "bytes */1000", "0", ""},
  };
  for (const auto& c : cases) {
    auto response = get(target(clip), c.range.empty() ? "" : "Range: " + c.range + "\r\n", c.method);
    EXPECT_EQ(response.status, c.status) << c.name;
    EXPECT_EQ(response.headers.count("content-range") ? response.headers.at("content-range") : "", c.content_range)
        << c.name;
    // operator[] adds an empty value for a missing header, which then fails the comparison.
    EXPECT_EQ(response.headers["content-length"], c.content_length) << c.name;
    EXPECT_EQ(response.body, c.body) << c.name;
    EXPECT_EQ(response.headers["accept-ranges"], "bytes") << c.name;
  }
}

TEST_F(LocalFileServerTest, ServesFoldersAllowedLaterAndLargeFilesThroughAnHttpClient) {
  fs::create_directories(root / "later");
  // The odd 17 bytes leave a partial last chunk for any power-of-two buffer size.
  std::string big(3 * 1024 * 1024 + 17, '\0');
  // The pattern repeats every 251 bytes, which divides no power of two, so a block lost or shifted
  // by such a distance shows up as different bytes.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 251);
  std::ofstream(root / "later" / "big.webm", std::ios::binary) << big;

  tarvoni::HttpRequest request;
  request.url = server->address(root / "later" / "big.webm");
  auto refused = tarvoni::http_send(request);
  // The result is true when an answer came back at all; the refusal is in its status.
  ASSERT_TRUE(refused) << refused.error();
  EXPECT_EQ(refused->status, 403);

  ASSERT_TRUE(scope.allow_directory(root / "later"));
  auto whole = tarvoni::http_send(request);
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->header("content-type"), "video/webm");
  // Compared inside EXPECT_TRUE so that a failure prints the size, not 3 MB of binary data.
  EXPECT_TRUE(whole->body == big) << "body of " << whole->body.size() << " bytes";

  // Starts 6 bytes before the 1 MiB mark (1048576) and runs to the end of the file.
  request.header("Range", "bytes=1048570-");
  auto tail = tarvoni::http_send(request);
  ASSERT_TRUE(tail) << tail.error();
  EXPECT_EQ(tail->status, 206);
  EXPECT_TRUE(tail->body == big.substr(1048570));
}

TEST_F(LocalFileServerTest, StopsWhileAClientHoldsAConnectionOpen) {
  // A client that connected and never finished its request, and one that stopped reading midway.
  int idle = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(server->port());
  ASSERT_EQ(::connect(idle, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  std::string big(16 * 1024 * 1024, 'x');
  std::ofstream(root / "videos" / "big.mp4", std::ios::binary) << big;
  int stalled = ::socket(AF_INET, SOCK_STREAM, 0);
  // The tiny receive buffer is set before connecting, and the 16 MiB body is far larger, so the
  // server's sending backs up once this client does not read.
  int small = 4096;
  ::setsockopt(stalled, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  ASSERT_EQ(::connect(stalled, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  std::string request = "GET " + target(root / "videos" / "big.mp4") + " HTTP/1.1\r\nHost: " + host() + "\r\n\r\n";
  ASSERT_EQ(::send(stalled, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
  // Gives the server time to take both connections and begin the large answer before it is
  // stopped.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));

  auto before = std::chrono::steady_clock::now();
  // The destructor is what is timed; TearDown's later reset then finds nothing to do.
  server.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - before, tarvoni::testing::scaled(std::chrono::seconds(2)));
  ::close(idle);
  ::close(stalled);
}

// The caller owns the returned descriptor and must close it.
int connect_to(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return fd;
}

// True once the server has closed the connection (within `limit`).
bool closed_by_server(int fd, std::chrono::milliseconds limit) {
  pollfd ready{fd, POLLIN, 0};
  // A timeout (0) and a poll error (-1) both count as not closed.
  if (::poll(&ready, 1, static_cast<int>(limit.count())) <= 0) return false;
  char byte;
  // If the server sent an answer before closing, this reads one byte of it and returns false.
  return ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

// A FIFO put where a file was, even between the scope check and the open: refused at once, never
// waited on (the open does not block and only regular files are served). Before, an open that
// met the FIFO blocked its thread for good.
TEST_F(LocalFileServerTest, AFifoInAFilesPlaceIsRefusedWithoutBlocking) {
  const fs::path fifo = root / "videos" / "clips" / "pipe.mp4";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Runs on another thread so that a blocked request becomes a failed wait with a message.
  auto answer = std::async(std::launch::async, [&] { return get(target(fifo)); });
  ASSERT_EQ(answer.wait_for(tarvoni::testing::scaled(std::chrono::seconds(3))), std::future_status::ready)
      << "the request hung on the FIFO";
  EXPECT_EQ(answer.get().status, 403);

  // The name alternates between a regular file and a FIFO while it is opened.
  const fs::path name = root / "videos" / "clips" / "flip.mp4";
  // This name stays in place, so each round can link it again. `name` goes from the regular file
  // to the FIFO to nothing.
  const fs::path regular = root / "videos" / "clips" / "flip-regular";
  std::ofstream(regular) << "data";
  std::atomic<bool> stop{false};
  std::thread flipper([&] {
    while (!stop) {
      ::link(regular.c_str(), name.c_str());
      ::rename(fifo.c_str(), name.c_str());  // the FIFO takes the name
      ::rename(name.c_str(), fifo.c_str());
    }
  });
  auto opens = std::async(std::launch::async, [&] {
    int served = 0;
    for (int i = 0; i < 20000; ++i) {
      // Refusals are expected while the name is a FIFO or missing. The count depends on timing and
      // is not checked; what matters is that all 20000 opens return.
      if (auto file = scope.open(name)) ++served;
    }
    return served;
  });
  // Kept in a variable because the flipper has to be joined before an ASSERT can return;
  // destroying a running std::thread ends the program.
  const bool finished = opens.wait_for(tarvoni::testing::scaled(std::chrono::seconds(20))) == std::future_status::ready;
  stop = true;
  flipper.join();
  ASSERT_TRUE(finished) << "an open blocked on the FIFO";
  (void)opens.get();
  // The server still serves an ordinary file after all this.
  EXPECT_EQ(get(target(clip)).status, 200);
}

// A folder on the path swapped for a link to the outside while requests run: never served the
// outside file (before: about one request in five did).
TEST_F(LocalFileServerTest, SwappingAFolderForALinkNeverServesTheOutside) {
  fs::create_directories(root / "videos" / "swap");
  // Same file name as in documents but other text, so the content read tells which folder was
  // opened.
  std::ofstream(root / "videos" / "swap" / "secret.txt") << "inside content";
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    const fs::path real = root / "videos" / "swap";
    const fs::path parked = root / "videos" / "swap-real";
    const fs::path link = root / "videos" / "swap-link";
    fs::create_symlink(root / "documents", link);
    while (!stop) {
      ::rename(real.c_str(), parked.c_str());
      ::rename(link.c_str(), real.c_str());  // "swap" is now a link to documents
      ::rename(real.c_str(), link.c_str());
      ::rename(parked.c_str(), real.c_str());
    }
  });
  int outside = 0;
  int inside = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < until) {
    auto file = scope.open(root / "videos" / "swap" / "secret.txt");
    // Between two renames "swap" does not exist, and while it is a link the open should be
    // refused; both land here.
    if (!file) continue;
    char buffer[64] = {};
    // Reading one byte less than the zeroed buffer keeps a terminating zero for the std::string
    // below.
    const ssize_t got = ::pread(file->fd(), buffer, sizeof buffer - 1, 0);
    if (got > 0 && std::string(buffer) == "hidden content") ++outside;
    if (got > 0 && std::string(buffer) == "inside content") ++inside;
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(outside, 0);
  // Without this, a scope that refused every open would pass too.
  EXPECT_GT(inside, 0);
}

// 64 clients that connect without the token and trickle a byte now and then hold no slot that a
// real request needs, and each is let go once its request head is overdue.
TEST_F(LocalFileServerTest, ClientsThatNeverSendAValidRequestCannotHoldTheSlots) {
  std::vector<int> trickling;
  for (int i = 0; i < 64; ++i) {
    trickling.push_back(connect_to(server->port()));
    ::send(trickling.back(), "G", 1, MSG_NOSIGNAL);
  }
  // Lets the server take all 64 connections before the real requests are timed.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < 5; ++i) {
    auto answer = get(target(clip));
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, clip_bytes);
  }
  // The limit, unscaled, is below the 4.5 s a trickler is held at least, so the requests cannot
  // have waited for one to be dropped.
  EXPECT_LT(std::chrono::steady_clock::now() - started, tarvoni::testing::scaled(std::chrono::seconds(2)));
  for (int fd : trickling) ::close(fd);

  // A lone trickler: one byte every 300 ms never finishes its head, and is closed at the deadline.
  int slow = connect_to(server->port());
  const auto connected = std::chrono::steady_clock::now();
  bool closed = false;
  // The 9 s cap ends the test if the server never closes. The pace comes from the wait in
  // closed_by_server, which returns early when the connection closes.
  while (!closed && std::chrono::steady_clock::now() - connected < std::chrono::seconds(9)) {
    ::send(slow, "x", 1, MSG_NOSIGNAL);
    closed = closed_by_server(slow, std::chrono::milliseconds(300));
  }
  const auto held = std::chrono::steady_clock::now() - connected;
  ::close(slow);
  EXPECT_TRUE(closed);
  // The lower bound shows that a slow client gets time to finish its head; the upper one shows
  // that each new byte does not extend the deadline.
  EXPECT_GE(held, std::chrono::milliseconds(4500));
  EXPECT_LT(held, std::chrono::milliseconds(7000));
}

}  // namespace
