#pragma once
// Blocking HTTP(S) client over libcurl. Redirects are not followed unless asked for, so callers
// that read a 3xx status (for example a 308 of a resumable upload) see it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;
  std::string body;
  std::chrono::milliseconds connect_timeout{10'000};
  std::chrono::milliseconds timeout{60'000};  // whole request; 0 = none
  std::string user_agent = "Tarvoni";
  bool follow_redirects = false;
  std::size_t max_body_bytes = 64u << 20;  // larger bodies fail the request
  // Optional progress of the request body upload: (sent, total). Returning false aborts.
  std::function<bool(std::uint64_t, std::uint64_t)> upload_progress;
  // CA bundle to trust instead of the system's (tests trust their own certificate this way).
  // Certificate and host name verification are always on.
  std::optional<std::filesystem::path> ca_file;
  // When set, the response body is handed over chunk by chunk as it arrives instead of being kept in
  // HttpResponse::body (max_body_bytes still applies to the total), whatever the status. A
  // failure stops the transfer and http_send answers its message.
  std::function<Status(std::string_view)> body_sink;
  // When set, called once the head of the final response has arrived (status and headers, an
  // interim 1xx skipped), before any of its body. A failure stops the transfer there and http_send
  // answers its message; the caller keeps what it needs of the head.
  std::function<Status(long, const HttpHeaders&)> head_sink;
  // Optional progress of the response body: (received, total or 0 when unknown). Returning false
  // aborts.
  std::function<bool(std::uint64_t, std::uint64_t)> download_progress;
  // When set, the request body is read from this source instead of `body`, `body_source_size`
  // bytes in all (sent with that Content-Length), so a large file is never held in memory. The
  // source fills the buffer and answers the bytes written (0 only at the end), or a message that
  // stops the transfer and becomes http_send's answer.
  std::function<Result<std::size_t>(char*, std::size_t)> body_source;
  std::uint64_t body_source_size = 0;

  HttpRequest& json_body(const Json& value);  // also sets Content-Type
  HttpRequest& form_body(const std::vector<std::pair<std::string, std::string>>& pairs);
  HttpRequest& bytes_body(std::string bytes, std::string content_type = "application/octet-stream");
  HttpRequest& header(std::string name, std::string value);
};

struct HttpResponse {
  long status = 0;
  HttpHeaders headers;  // names lower-cased, in arrival order
  std::string body;

  std::optional<std::string> header(std::string_view name) const;  // case-insensitive, first
  bool ok() const { return status >= 200 && status < 300; }
};

// Fails only when no HTTP answer came (connect, TLS, time-out, body over the cap); the message
// is libcurl's description. Any HTTP status is a response.
// A body over max_body_bytes fails with "response body exceeds the limit of N bytes"; a progress
// callback that returns false fails with "request aborted".
Result<HttpResponse> http_send(const HttpRequest& request);

}  // namespace tarvoni
