// The local-file scheme: files inside the local-file scope, for the program's own documents
// only, with single byte ranges so that video can seek.
#include <gio/gio.h>
#include <gio/gunixinputstream.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "shell/byte_range.hpp"
#include "shell/local_file_address.hpp"
#include "shell/schemes.hpp"
#include "shell/scheme_response.hpp"
#include "shell/shell_impl.hpp"

namespace tarvoni::shell {

namespace {

// A bounded range is read into memory, at most this much at a time; the page asks again for
// the rest.
constexpr std::uint64_t kMaxRangeInMemory = 8 * 1024 * 1024;

void refuse(WebKitURISchemeRequest* request, int status, const char* reason, std::string text) {
  // TARVONI_DEBUG_SCHEMES=1 says on standard error why a page did not get a file.
  if (std::getenv("TARVONI_DEBUG_SCHEMES")) std::fprintf(stderr, "local file refused: %d %s\n", status, text.c_str());
  respond_with_bytes(request, status, reason, "text/plain; charset=utf-8", std::move(text), {});
}

// One request, worked out off the main thread: the file opened (which may touch a slow disk), the
// range read; then answered on the main thread. The work holds plain data only: the request (and
// the stream that answers it) are made, used and released on the main thread.
struct LocalFileJob {
  Shell::Impl* impl;
  WebKitURISchemeRequest* request;  // a reference held until answered; main thread only
  std::filesystem::path requested;
  std::optional<std::string> range_header;

  int status = 500;
  const char* reason = "Internal Server Error";
  std::string content_type = "text/plain; charset=utf-8";
  HeaderList headers;
  std::string body;    // when no stream
  int stream_fd = -1;  // owned: answered as a stream of this descriptor
  gint64 length = 0;

  void refuse(int code, const char* why, std::string text) {
    // TARVONI_DEBUG_SCHEMES=1 says on standard error why a page did not get a file.
    if (std::getenv("TARVONI_DEBUG_SCHEMES")) std::fprintf(stderr, "local file refused: %d %s\n", code, text.c_str());
    status = code;
    reason = why;
    content_type = "text/plain; charset=utf-8";
    body = std::move(text);
  }

  void work() {
    auto file = impl->scope.open(requested);
    if (!file) return refuse(403, "Forbidden", file.error());
    const std::uint64_t size = file->size();
    RangeAnswer answer =
        parse_range_header(range_header ? std::optional<std::string_view>(*range_header) : std::nullopt, size);
    headers = {{"Accept-Ranges", "bytes"}, {"Access-Control-Allow-Origin", std::string(kPageOrigin)}};
    const std::string type = content_type_for(file->path().filename().string());
    if (answer.kind == RangeKind::Unsatisfiable) {
      headers.emplace_back("Content-Range", content_range_value(answer, size));
      status = 416;
      reason = "Range Not Satisfiable";
      content_type = "text/plain";
      return;
    }
    ByteRange& range = answer.range;
    const bool to_the_end = answer.kind == RangeKind::Whole || range.last == size - 1;
    if (to_the_end) {
      // Streamed from the descriptor (reads happen on the input stream's own threads).
      const std::uint64_t first = answer.kind == RangeKind::Whole ? 0 : range.first;
      if (::lseek(file->fd(), static_cast<off_t>(first), SEEK_SET) < 0)
        return refuse(500, "Internal Server Error", "seek failed");
      // The descriptor was opened without blocking (so a FIFO could not hold the open); reads of
      // a regular file never block on that flag.
      stream_fd = file->release();
      content_type = type;
      if (answer.kind == RangeKind::Whole) {
        status = 200;
        reason = "OK";
        length = static_cast<gint64>(size);
      } else {
        headers.emplace_back("Content-Range", content_range_value(answer, size));
        status = 206;
        reason = "Partial Content";
        length = static_cast<gint64>(range.length());
      }
      return;
    }
    // A bounded range is read into memory, at most this much at a time; the page asks again for
    // the rest.
    if (range.length() > kMaxRangeInMemory) range.last = range.first + kMaxRangeInMemory - 1;
    std::string bytes(range.length(), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n =
          ::pread(file->fd(), bytes.data() + got, bytes.size() - got, static_cast<off_t>(range.first + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (got == 0) return refuse(500, "Internal Server Error", "read failed");
    bytes.resize(got);
    range.last = range.first + got - 1;
    headers.emplace_back("Content-Range", content_range_value(answer, size));
    status = 206;
    reason = "Partial Content";
    content_type = type;
    body = std::move(bytes);
  }

  // Main thread only.
  void respond() {
    if (stream_fd >= 0) {
      GInputStream* stream = g_unix_input_stream_new(stream_fd, TRUE);
      stream_fd = -1;
      respond_with_stream(request, status, reason, content_type, stream, length, headers);
      g_object_unref(stream);
    } else {
      respond_with_bytes(request, status, reason, content_type, std::move(body), headers);
    }
  }

  ~LocalFileJob() {
    if (stream_fd >= 0) ::close(stream_fd);
    release_on_main(request, g_object_unref);
  }
};

void on_local_file_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* impl = static_cast<Shell::Impl*>(data);
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const gchar* page = view ? webkit_web_view_get_uri(view) : nullptr;
  if (!page || !is_page_scheme_uri(page)) return refuse(request, 403, "Forbidden", "forbidden");

  auto requested = local_file_path_from_uri(webkit_uri_scheme_request_get_uri(request));
  if (!requested) return refuse(request, 400, "Bad Request", "not a local-file address");

  auto job = std::make_shared<LocalFileJob>();
  job->impl = impl;
  job->request = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));
  job->requested = std::move(*requested);
  SoupMessageHeaders* request_headers = webkit_uri_scheme_request_get_http_headers(request);
  if (const char* range = request_headers ? soup_message_headers_get_one(request_headers, "Range") : nullptr) {
    job->range_header = range;
  }
  // File work never runs on the main thread: a slow disk or a FIFO in a file's place must not
  // freeze the windows.
  try {
    std::thread([job]() mutable {
      try {
        job->work();
      } catch (const std::exception& error) {
        job->refuse(500, "Internal Server Error", error.what());
      }
      // The job goes to the main loop whole: this thread keeps no reference to it.
      run_on_main([job = std::move(job)] { job->respond(); });
    }).detach();
  } catch (const std::system_error&) {
    job->refuse(503, "Service Unavailable", "busy");
    job->respond();
  }
}

}  // namespace

void register_local_file_scheme(Shell::Impl& impl) {
  webkit_web_context_register_uri_scheme(impl.context, std::string(kLocalFileScheme).c_str(), on_local_file_request,
                                         &impl, nullptr);
}

}  // namespace tarvoni::shell
