/*
 * Performs one blocking HTTP exchange through libcurl. http_send translates the HttpRequest into
 * options on a fresh handle, and while curl_easy_perform runs, libcurl calls back into the on_
 * functions, which all work on one Transfer record. A callback that has to stop the exchange
 * stores the reason there and returns a value libcurl treats as failure. Afterwards http_send
 * looks at those reasons before libcurl's own result code, so the caller gets the specific
 * message.
 */
#include "core/http_client.hpp"

#include <cstdlib>
#include <mutex>

#include <curl/curl.h>

#include "core/url.hpp"
#include "core/utf8.hpp"

namespace tarvoni {
namespace {

// call_once makes threads that arrive together wait until the one global initialisation is done,
// before any of them creates a handle.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Lives on the stack of http_send and points at its request and response, so it is valid only
// while that call runs.
struct Transfer {
  const HttpRequest* request;
  HttpResponse* response;
  std::uint64_t received = 0;
  bool over_cap = false;
  bool aborted = false;
  std::optional<std::string> sink_error;
  long head_status = 0;  // of the response whose head is being read
  std::optional<std::string> source_error;
  // The all-ones start values differ from any real count, so the first report gets through even
  // when it is (0, total).
  std::uint64_t last_sent = ~0ull;
  std::uint64_t last_send_total = ~0ull;
  std::uint64_t last_received = ~0ull;
  std::uint64_t last_receive_total = ~0ull;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  // Checked before the chunk is stored or handed on, so nothing past the limit reaches the sink.
  // With a limit of 10 and 8 bytes received, a chunk of 2 passes and one of 3 stops the transfer.
  if (transfer.received + length > transfer.request->max_body_bytes) {
    transfer.over_cap = true;
    return 0;  // anything but `length` stops the transfer
  }
  transfer.received += length;
  if (transfer.request->body_sink) {
    auto stored = transfer.request->body_sink(std::string_view(data, length));
    if (!stored) {
      transfer.sink_error = std::move(stored).error();
      return 0;
    }
  } else {
    transfer.response->body.append(data, length);
  }
  return length;
}

std::string_view trim_ascii(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// libcurl calls this once per complete header line, line end included. Status lines, the blank
// line that closes a head, and "name: value" lines each take their own branch; other lines are
// ignored.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  const std::string_view line(data, length);
  if (line.starts_with("HTTP/")) {
    // A new response begins (an interim 1xx, or the next hop of a followed redirect): only the
    // headers of the final one are kept.
    transfer.response->headers.clear();
    // For "HTTP/1.1 200 OK" the space is at 8 and the three characters from 9 on give 200. A line
    // without a space gives 0, which is neither interim nor a redirect.
    const auto space = line.find(' ');
    transfer.head_status =
        space == std::string_view::npos ? 0 : std::atol(std::string(line.substr(space + 1, 3)).c_str());
  } else if (trim_ascii(line).empty()) {
    // The end of a head. An interim answer is followed by the real one; with redirects followed,
    // only the last hop's head counts.
    const bool interim = transfer.head_status >= 100 && transfer.head_status < 200;
    // A 3xx without a Location header leads nowhere, so it counts as the final response even when
    // redirects are followed.
    const bool followed = transfer.request->follow_redirects && transfer.head_status >= 300 &&
                          transfer.head_status < 400 && transfer.response->header("location");
    if (transfer.request->head_sink && !interim && !followed) {
      auto taken = transfer.request->head_sink(transfer.head_status, transfer.response->headers);
      if (!taken) {
        transfer.sink_error = std::move(taken).error();
        return 0;  // anything but `length` stops the transfer
      }
    }
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    // Splitting at the first colon keeps a value that has colons of its own whole. Names are
    // stored in lower case whatever the server sent.
    transfer.response->headers.emplace_back(ascii_lower(trim_ascii(line.substr(0, colon))),
                                            std::string(trim_ascii(line.substr(colon + 1))));
  }
  return length;
}

// libcurl calls this repeatedly, also when nothing has moved, so each direction is reported only
// when its counts differ from the last ones reported. A non-zero return makes libcurl abort.
int on_progress(void* user, curl_off_t download_total, curl_off_t downloaded, curl_off_t upload_total,
                curl_off_t uploaded) {
  auto& transfer = *static_cast<Transfer*>(user);
  const auto& request = *transfer.request;
  const auto sent = static_cast<std::uint64_t>(uploaded);
  const auto send_total = static_cast<std::uint64_t>(upload_total);
  if (request.upload_progress && (sent != transfer.last_sent || send_total != transfer.last_send_total) &&
      send_total > 0) {
    transfer.last_sent = sent;
    transfer.last_send_total = send_total;
    if (!request.upload_progress(sent, send_total)) {
      transfer.aborted = true;
      return 1;
    }
  }
  const auto received = static_cast<std::uint64_t>(downloaded);
  const auto receive_total = static_cast<std::uint64_t>(download_total);
  // Nothing is reported before the first body byte; a total of 0 is passed on as it is and means
  // unknown.
  if (request.download_progress && received > 0 &&
      (received != transfer.last_received || receive_total != transfer.last_receive_total)) {
    transfer.last_received = received;
    transfer.last_receive_total = receive_total;
    if (!request.download_progress(received, receive_total)) {
      transfer.aborted = true;
      return 1;
    }
  }
  return 0;
}

// Asks the source for at most size * count bytes. libcurl takes a 0 as the end of the body, which
// is why an error needs the separate abort value.
std::size_t on_read_body(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  auto read = transfer.request->body_source(buffer, size * count);
  if (!read) {
    transfer.source_error = std::move(read).error();
    return CURL_READFUNC_ABORT;
  }
  return *read;
}

bool iequals(std::string_view a, std::string_view b) { return ascii_lower(a) == ascii_lower(b); }

// Owns the handle and the header list until http_send returns on whichever path. libcurl does not
// copy the list, so it has to outlive the transfer.
struct CurlHandle {
  CURL* easy = curl_easy_init();
  curl_slist* headers = nullptr;
  ~CurlHandle() {
    curl_slist_free_all(headers);
    if (easy != nullptr) curl_easy_cleanup(easy);
  }
};

// Replaces every header of that name, whatever its case, so calling a second body setter leaves
// one Content-Type.
void set_header(HttpHeaders& headers, std::string name, std::string value) {
  std::erase_if(headers, [&](const auto& entry) { return iequals(entry.first, name); });
  headers.emplace_back(std::move(name), std::move(value));
}

}  // namespace

HttpRequest& HttpRequest::json_body(const Json& value) {
  body = to_compact_json(value);
  set_header(headers, "Content-Type", "application/json");
  return *this;
}

HttpRequest& HttpRequest::form_body(const std::vector<std::pair<std::string, std::string>>& pairs) {
  body = form_encode(pairs);
  set_header(headers, "Content-Type", "application/x-www-form-urlencoded");
  return *this;
}

HttpRequest& HttpRequest::bytes_body(std::string bytes, std::string content_type) {
  body = std::move(bytes);
  set_header(headers, "Content-Type", std::move(content_type));
  return *this;
}

// Appends without replacing, unlike the body setters, so one name can be sent several times.
HttpRequest& HttpRequest::header(std::string name, std::string value) {
  headers.emplace_back(std::move(name), std::move(value));
  return *this;
}

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (iequals(key, name)) return value;
  }
  return std::nullopt;
}

Result<HttpResponse> http_send(const HttpRequest& request) {
  init_curl_once();
  CurlHandle handle;
  if (handle.easy == nullptr) return fail("failed to initialise the HTTP client");
  CURL* easy = handle.easy;

  HttpResponse response;
  Transfer transfer{&request, &response};
  // Zeroed so that an empty text after the transfer shows libcurl wrote no detail; the general
  // text for the code is used then.
  char error_buffer[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  // Keeps libcurl's other protocols, such as file, out of reach, both for the first URL and for a
  // redirect target.
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);  // time-outs without SIGALRM: safe in threads
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (request.ca_file) curl_easy_setopt(easy, CURLOPT_CAINFO, request.ca_file->c_str());
  if (!request.user_agent.empty()) curl_easy_setopt(easy, CURLOPT_USERAGENT, request.user_agent.c_str());
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);

  // POST, PUT and PATCH count as having a body even when it is empty, so they are sent with a
  // length of 0.
  const bool has_body =
      !request.body.empty() || request.method == "POST" || request.method == "PUT" || request.method == "PATCH";
  // The order matters: HEAD wins over any body, and a source wins over the body string. NOBODY
  // also tells libcurl not to wait for body bytes that a HEAD answer never has.
  if (request.method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (request.body_source) {
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);  // PUT unless another method is named
    curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.body_source_size));
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, on_read_body);
    curl_easy_setopt(easy, CURLOPT_READDATA, &transfer);
    if (request.method != "PUT") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  } else if (has_body) {
    // The explicit size lets a body contain NUL bytes. libcurl keeps only the pointer to the data,
    // so request.body must stay unchanged until the transfer ends.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
    // CUSTOMREQUEST changes only the method word sent; the options above decide how the body
    // travels.
    if (request.method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  } else if (request.method != "GET") {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  bool has_expect = false;
  bool has_content_type = false;
  for (const auto& [name, value] : request.headers) {
    has_expect = has_expect || iequals(name, "Expect");
    has_content_type = has_content_type || iequals(name, "Content-Type");
    // "Name;" is libcurl's way to send a header with an empty value.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    // The list copies the text, so the temporary line may go away after each round.
    handle.headers = curl_slist_append(handle.headers, line.c_str());
  }
  // No "Expect: 100-continue" round trip before larger bodies.
  if (!has_expect) handle.headers = curl_slist_append(handle.headers, "Expect:");
  // A body sent without a type is not announced as a form (libcurl's default for POST data).
  if ((has_body || request.body_source) && !has_content_type)
    handle.headers = curl_slist_append(handle.headers, "Content-Type:");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, handle.headers);

  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
  if (request.upload_progress || request.download_progress) {
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
    // libcurl leaves progress calls off by default and would not call the function without this.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  }

  const CURLcode code = curl_easy_perform(easy);
  // These reasons come before the result code because libcurl would report only a generic write,
  // read or callback error for them.
  if (transfer.over_cap) {
    return fail("response body exceeds the limit of " + std::to_string(request.max_body_bytes) + " bytes");
  }
  if (transfer.sink_error) return fail(*transfer.sink_error);
  if (transfer.source_error) return fail(*transfer.source_error);
  if (transfer.aborted) return fail("request aborted");
  if (code != CURLE_OK) return fail(error_buffer[0] != '\0' ? std::string(error_buffer) : curl_easy_strerror(code));

  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
  return response;
}

}  // namespace tarvoni
