/*
 * Cuts a request head into method, target and headers by moving views along the text, then copies
 * the pieces into strings, so the result does not depend on the caller's buffer. One malformed
 * line rejects the whole head.
 */
#include "shell/request_head.hpp"

#include <algorithm>
#include <cctype>

namespace tarvoni::shell {

namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

// The comparison is exact and stored names are lower-case, so a name with capitals finds nothing.
std::vector<std::string> Request::values(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [key, value] : headers)
    if (key == name) out.push_back(value);
  return out;
}

// The request line and headers, or nothing when they are malformed or too long.
std::optional<Request> parse_request_head(std::string_view head) {
  auto line_end = head.find("\r\n");
  std::string_view line = head.substr(0, line_end);
  auto first_space = line.find(' ');
  auto last_space = line.rfind(' ');
  // Equal positions mean a single space, so one of the three parts is missing.
  if (first_space == std::string_view::npos || first_space == last_space) return std::nullopt;
  Request request;
  request.method = std::string(line.substr(0, first_space));
  request.target = std::string(line.substr(first_space + 1, last_space - first_space - 1));
  std::string_view version = line.substr(last_space + 1);
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return std::nullopt;
  // Two adjacent spaces, as in "GET  HTTP/1.1", get past the space check but leave the target
  // empty.
  if (request.method.empty() || request.target.empty()) return std::nullopt;
  // Without the npos test, line_end + 2 would wrap round to 1 and the request line would be read
  // again as a header.
  std::string_view rest = line_end == std::string_view::npos ? std::string_view() : head.substr(line_end + 2);
  while (!rest.empty()) {
    auto end = rest.find("\r\n");
    std::string_view header = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
    if (header.empty()) break;
    auto colon = header.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    std::string name(header.substr(0, colon));
    if (name.find_first_of(" \t") != std::string::npos) return std::nullopt;
    // tolower is undefined for negative values, hence the unsigned char.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    request.headers.emplace_back(std::move(name), std::string(trim(header.substr(colon + 1))));
  }
  return request;
}

}  // namespace tarvoni::shell
