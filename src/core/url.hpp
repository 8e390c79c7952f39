#pragma once
// URL helpers over Boost.URL.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"

namespace tarvoni {

struct ParsedUrl {
  std::string scheme;  // lower-case
  std::string host;    // as written, percent-decoded
  std::optional<std::uint16_t> port;
  std::string path;                                        // percent-decoded
  std::vector<std::pair<std::string, std::string>> query;  // decoded, in order ('+' is a space)
  std::string fragment;

  std::optional<std::string> query_value(std::string_view key) const;  // first value
};

// An absolute URL with a scheme; the message says why it is not one.
Result<ParsedUrl> parse_url(std::string_view text);

// True when the text parses as an absolute URL whose scheme is http or https.
bool is_http_url(std::string_view text);

// Percent-encodes everything except the unreserved characters (RFC 3986).
std::string percent_encode(std::string_view text);
std::string percent_decode(std::string_view text);

// application/x-www-form-urlencoded body or query string from pairs, in order.
std::string form_encode(const std::vector<std::pair<std::string, std::string>>& pairs);

// An address read the way a browser reads one typed by a user (WHATWG URL rules for the special
// schemes http, https, ws, wss, ftp and file): tabs and line breaks dropped, backslashes read as
// slashes and any run of slashes after a special scheme read as "//". For checking network
// addresses against a policy. Unlike a browser it takes the text as given (callers trim it), and
// it reads a file URL like the others: "file:///tmp/a" names the host "tmp".
struct WebUrl {
  std::string scheme;  // lower-case
  // Normalised: ASCII lower-case, percent-decoded; an IPv4 address (also shorthand like "127.1"
  // or "0x7f.1") in dotted decimal; an IPv6 address compressed and in brackets ("[::1]").
  // Nothing when the URL names no host (no authority, or an empty host where that is allowed).
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;  // as written; nothing when absent or empty ("host:")
  bool has_credentials = false;       // a non-empty user name or password
  bool has_query = false;             // a '?' was written, even with nothing after it
  bool has_fragment = false;          // a '#' was written, even with nothing after it
  std::string path;                   // percent-encoded
};

// Fails for what a browser would not take as an absolute URL: no scheme, a special scheme
// (other than file) without a host, a forbidden character in the host, a malformed IPv4
// address or port.
Result<WebUrl> parse_web_url(std::string_view text);

}  // namespace tarvoni
