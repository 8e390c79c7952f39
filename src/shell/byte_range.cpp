/*
 * Decides which bytes of a file to send for a Range header. parse_range_header splits the text,
 * reads its numbers through parse_number and clamps them to the file size; content_range_value
 * then writes the decision as header text and needs the same size.
 */
#include "shell/byte_range.hpp"

#include <algorithm>
#include <charconv>

namespace tarvoni::shell {

namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::optional<std::uint64_t> parse_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is not a digit, so "12x" is caught by the end
  // test; a number too large for 64 bits sets error.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

RangeAnswer parse_range_header(std::optional<std::string_view> header, std::uint64_t file_size) {
  const RangeAnswer whole{};
  if (!header) return whole;
  std::string_view text = trim(*header);
  constexpr std::string_view unit = "bytes=";
  if (!text.starts_with(unit)) return whole;
  text = trim(text.substr(unit.size()));
  if (text.find(',') != std::string_view::npos) return whole;
  auto dash = text.find('-');
  if (dash == std::string_view::npos) return whole;
  std::string_view first_text = trim(text.substr(0, dash));
  std::string_view last_text = trim(text.substr(dash + 1));

  if (first_text.empty()) {  // suffix form: the last n bytes
    auto count = parse_number(last_text);
    if (!count) return whole;
    // An empty file must leave here, since file_size - 1 below would wrap around.
    if (*count == 0 || file_size == 0) return {RangeKind::Unsatisfiable, {}};
    // With 1000 bytes, "bytes=-200" gives 800 to 999, and "bytes=-5000" is cut to 0 to 999.
    std::uint64_t n = std::min(*count, file_size);
    return {RangeKind::Partial, {file_size - n, file_size - 1}};
  }
  auto first = parse_number(first_text);
  if (!first) return whole;
  // For an empty file the 0 only avoids the wrap; any first position is then past the end and
  // unsatisfiable.
  std::uint64_t last = file_size == 0 ? 0 : file_size - 1;
  if (!last_text.empty()) {
    auto given = parse_number(last_text);
    // The order is tested before clamping: with 1000 bytes, "bytes=2000-3000" stays well formed
    // and ends as unsatisfiable, not as the whole file.
    if (!given || *given < *first) return whole;
    last = std::min(*given, last);
  }
  if (*first >= file_size) return {RangeKind::Unsatisfiable, {}};
  return {RangeKind::Partial, {*first, last}};
}

std::string content_range_value(const RangeAnswer& answer, std::uint64_t file_size) {
  if (answer.kind == RangeKind::Partial) {
    return "bytes " + std::to_string(answer.range.first) + "-" + std::to_string(answer.range.last) + "/" +
           std::to_string(file_size);
  }
  // A Whole answer would also get this form, so call this only for the other two kinds.
  return "bytes */" + std::to_string(file_size);
}

}  // namespace tarvoni::shell
