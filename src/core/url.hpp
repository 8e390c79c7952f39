#pragma once
// URL helpers over Boost.URL.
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
  std::string path;    // percent-decoded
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

}  // namespace tarvoni
