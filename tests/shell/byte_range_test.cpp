/*
 * Pins how a Range header and a file size turn into an answer, whole file, partial or
 * unsatisfiable, and how that answer is then written as a Content-Range value.
 */
#include "shell/byte_range.hpp"

#include <gtest/gtest.h>

using namespace tarvoni::shell;

namespace {

TEST(ByteRange, HeaderTable) {
  struct Case {
    std::optional<std::string_view> header;
    std::uint64_t size;
    RangeAnswer expected;
  };
  const RangeAnswer whole{};
  const RangeAnswer unsatisfiable{RangeKind::Unsatisfiable, {}};
  // Both ends are inclusive, so the last byte of a 1000-byte file is 999.
  auto partial = [](std::uint64_t a, std::uint64_t b) { return RangeAnswer{RangeKind::Partial, {a, b}}; };
  // A suffix counts from the end: "-100" of 1000 bytes starts at 1000 - 100 = 900, and "-5000" is
  // cut to start at 0. An empty file has no first byte, so even "0-" cannot be met.
  const Case cases[] = {
      {std::nullopt, 1000, whole},
      {"bytes=0-", 1000, partial(0, 999)},
      {"bytes=0-99", 1000, partial(0, 99)},
      {"bytes=500-", 1000, partial(500, 999)},
      {"bytes=990-2000", 1000, partial(990, 999)},  // end past the file is cut to its end
      {"bytes=999-999", 1000, partial(999, 999)},
      {"bytes=-100", 1000, partial(900, 999)},
      {"bytes=-5000", 1000, partial(0, 999)},
      {" bytes=10-20 ", 1000, partial(10, 20)},
      {"bytes=1000-", 1000, unsatisfiable},
      {"bytes=5000-6000", 1000, unsatisfiable},
      {"bytes=-0", 1000, unsatisfiable},
      {"bytes=0-", 0, unsatisfiable},
      {"bytes=20-10", 1000, whole},       // malformed: ignored
      {"bytes=0-10,20-30", 1000, whole},  // several ranges: the whole file
      {"items=0-10", 1000, whole},
      {"bytes=abc-", 1000, whole},
      {"bytes=-", 1000, whole},
      {"bytes=5", 1000, whole},
      {"", 1000, whole},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_range_header(c.header, c.size), c.expected) << (c.header ? *c.header : "(none)");
  }
}

TEST(ByteRange, ContentRangeValues) {
  EXPECT_EQ(content_range_value({RangeKind::Partial, {0, 99}}, 1000), "bytes 0-99/1000");
  EXPECT_EQ(content_range_value({RangeKind::Unsatisfiable, {}}, 1000), "bytes */1000");
  // Inclusive ends again: 19 - 10 + 1 = 10.
  EXPECT_EQ((ByteRange{10, 19}.length()), 10u);
}

}  // namespace
