#pragma once
// The head of one HTTP/1.x request as the local-file server reads it: the request line and the
// header lines, up to (not including) the empty line that ends them.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvoni::shell {

struct Request {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased, values trimmed

  // Every value of the header with this (lower-case) name, in arrival order.
  std::vector<std::string> values(std::string_view name) const;
};

// The request line and headers, or nothing when they are malformed: a request line that is not
// "<method> <target> HTTP/1.0|1.1", a header line without a name and colon, or a name with white
// space in it.
std::optional<Request> parse_request_head(std::string_view head);

}  // namespace tarvoni::shell
