#pragma once
// The Range request header for one byte range ("bytes=a-b", "bytes=a-", "bytes=-n"), so that
// video in a page can seek. A header that is absent, malformed or asks for several ranges is
// answered with the whole file; a range starting past the end is unsatisfiable (416).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvoni::shell {

struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
  std::uint64_t length() const { return last - first + 1; }
  bool operator==(const ByteRange&) const = default;
};

enum class RangeKind { Whole, Partial, Unsatisfiable };

struct RangeAnswer {
  RangeKind kind = RangeKind::Whole;
  ByteRange range;  // for Partial
  bool operator==(const RangeAnswer&) const = default;
};

RangeAnswer parse_range_header(std::optional<std::string_view> header, std::uint64_t file_size);

// "bytes a-b/size" for a partial answer, "bytes */size" for an unsatisfiable one.
std::string content_range_value(const RangeAnswer& answer, std::uint64_t file_size);

}  // namespace tarvoni::shell
