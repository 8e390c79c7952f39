// The local-file scheme: files inside the local-file scope, for the program's own documents
// only, with single byte ranges so that video can seek.
#include <gio/gio.h>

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

void on_local_file_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* impl = static_cast<Shell::Impl*>(data);
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const gchar* page = view ? webkit_web_view_get_uri(view) : nullptr;
  if (!page || !is_page_scheme_uri(page)) return refuse(request, 403, "Forbidden", "forbidden");

  auto requested = local_file_path_from_uri(webkit_uri_scheme_request_get_uri(request));
  if (!requested) return refuse(request, 400, "Bad Request", "not a local-file address");
  auto file = impl->scope.resolve(*requested);
  if (!file) return refuse(request, 403, "Forbidden", file.error());

  std::error_code error;
  std::uint64_t size = std::filesystem::file_size(*file, error);
  if (error) return refuse(request, 404, "Not Found", error.message());

  SoupMessageHeaders* request_headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* range_header = request_headers ? soup_message_headers_get_one(request_headers, "Range") : nullptr;
  RangeAnswer answer =
      parse_range_header(range_header ? std::optional<std::string_view>(range_header) : std::nullopt, size);

  HeaderList headers = {{"Accept-Ranges", "bytes"}, {"Access-Control-Allow-Origin", std::string(kPageOrigin)}};
  std::string type = content_type_for(file->filename().string());
  if (answer.kind == RangeKind::Unsatisfiable) {
    headers.emplace_back("Content-Range", content_range_value(answer, size));
    return respond_with_bytes(request, 416, "Range Not Satisfiable", "text/plain", "", headers);
  }

  GFile* gfile = g_file_new_for_path(file->c_str());
  GError* open_error = nullptr;
  GFileInputStream* stream = g_file_read(gfile, nullptr, &open_error);
  g_object_unref(gfile);
  if (!stream) {
    std::string text = open_error ? open_error->message : "cannot open";
    if (open_error) g_error_free(open_error);
    return refuse(request, 404, "Not Found", text);
  }

  if (answer.kind == RangeKind::Whole) {
    respond_with_stream(request, 200, "OK", type, G_INPUT_STREAM(stream), static_cast<gint64>(size), headers);
    g_object_unref(stream);
    return;
  }

  ByteRange& range = answer.range;
  bool seeked = g_seekable_seek(G_SEEKABLE(stream), static_cast<goffset>(range.first), G_SEEK_SET, nullptr, nullptr);
  if (!seeked) {
    g_object_unref(stream);
    return refuse(request, 500, "Internal Server Error", "seek failed");
  }
  if (range.last == size - 1) {  // to the end: the rest of the file streams out
    headers.emplace_back("Content-Range", content_range_value(answer, size));
    respond_with_stream(request, 206, "Partial Content", type, G_INPUT_STREAM(stream),
                        static_cast<gint64>(range.length()), headers);
    g_object_unref(stream);
    return;
  }
  if (range.length() > kMaxRangeInMemory) range.last = range.first + kMaxRangeInMemory - 1;
  std::string body(range.length(), '\0');
  gsize read = 0;
  bool ok = g_input_stream_read_all(G_INPUT_STREAM(stream), body.data(), body.size(), &read, nullptr, nullptr);
  g_object_unref(stream);
  if (!ok || read == 0) return refuse(request, 500, "Internal Server Error", "read failed");
  body.resize(read);
  range.last = range.first + read - 1;
  headers.emplace_back("Content-Range", content_range_value(answer, size));
  respond_with_bytes(request, 206, "Partial Content", type, std::move(body), headers);
}

}  // namespace

void register_local_file_scheme(Shell::Impl& impl) {
  webkit_web_context_register_uri_scheme(impl.context, std::string(kLocalFileScheme).c_str(), on_local_file_request,
                                         &impl, nullptr);
}

}  // namespace tarvoni::shell
