/*
 * Splits a version text on its dots and turns the three parts into numbers. The parts are counted
 * before they are read, so "1.x" gets the message about the format, not the one about a bad
 * number.
 */
#include "updates/release_version.hpp"

#include <charconv>
#include <vector>

namespace tarvoni::updates {

namespace {

Result<std::uint64_t> parse_part(std::string_view part) {
  // from_chars takes no plus sign, so one is cut off here: "+1" reads as 1, while "++1" fails at
  // the digit check.
  if (!part.empty() && part.front() == '+') part.remove_prefix(1);
  if (part.empty()) return fail("Versi update tidak valid.");
  for (char c : part)
    if (c < '0' || c > '9') return fail("Versi update tidak valid.");
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  // With digits alone left, overflow is what fails here, as for 18446744073709551616.
  if (error != std::errc() || end != part.data() + part.size()) return fail("Versi update tidak valid.");
  return value;
}

}  // namespace

Result<ReleaseVersion> parse_release_version(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (parts.size() != 3) return fail("Versi update harus memakai format major.minor.patch.");
  ReleaseVersion version;
  version.major = TRY(parse_part(parts[0]));
  version.minor = TRY(parse_part(parts[1]));
  version.patch = TRY(parse_part(parts[2]));
  return version;
}

}  // namespace tarvoni::updates
