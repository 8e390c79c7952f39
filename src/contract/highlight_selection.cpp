/*
 * Turns the page's JSON text into checked segments, with three outcomes: a failure, success
 * without a selection, and success with a list that is never empty. The text as a whole is judged
 * first, then each clip in order; the first bad clip refuses the whole selection, so no partial
 * list is returned.
 */
#include "contract/highlight_selection.hpp"

#include <cmath>

#include "core/json.hpp"

namespace tarvoni::contract {

namespace {

constexpr std::string_view kInvalid = "Pilihan segmen Highlight tidak valid.";

std::optional<double> finite_number(const Json& clip, const char* key) {
  const auto found = clip.find(key);
  if (found == clip.end() || !found->is_number()) return std::nullopt;
  const double value = found->get<double>();
  return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

}  // namespace

Result<std::optional<std::vector<SelectedSegment>>> parse_highlight_selection(std::string_view text) {
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return std::nullopt;
  const auto parsed = parse_json(text);
  // This test has to come before the object test below, which would refuse null as invalid.
  if (parsed && parsed->is_null()) return std::nullopt;
  if (!parsed || !parsed->is_object()) return fail(ErrorCode::invalid_input, std::string(kInvalid));
  const auto clips = parsed->find("clips");
  if (clips == parsed->end() || !clips->is_array()) return fail(ErrorCode::invalid_input, std::string(kInvalid));
  if (clips->empty())
    return fail(ErrorCode::invalid_input, "Pilihan segmen Highlight kosong: tidak ada segmen untuk dirender.");

  std::vector<SelectedSegment> segments;
  for (std::size_t i = 0; i < clips->size(); ++i) {
    const Json& clip = (*clips)[i];
    // Messages count segments from 1, so clips[0] is "Segmen Highlight 1".
    const std::string number = std::to_string(i + 1);
    const auto source = clip.is_object() ? clip.find("source") : clip.end();
    if (!clip.is_object() || source == clip.end() || !source->is_string() || source->get<std::string>().empty())
      return fail(ErrorCode::invalid_input, "Segmen Highlight " + number + " tidak valid: rekamannya tidak disebut.");
    const auto start = finite_number(clip, "start");
    const auto end = finite_number(clip, "end");
    // A start of 0 is allowed; 12 to 12 is refused because the range must have a length. The end
    // is not compared with the recording's length, which is not known here.
    if (!start || !end || *start < 0 || *end <= *start)
      return fail(ErrorCode::invalid_input,
                  "Segmen Highlight " + number + " tidak valid: awal dan akhirnya bukan rentang waktu.");
    SelectedSegment segment{std::nullopt, source->get<std::string>(), *start, *end};
    // A missing or non-string match_id leaves the field empty, and the segment still counts.
    if (const auto id = clip.find("match_id"); id != clip.end() && id->is_string())
      segment.match_id = id->get<std::string>();
    segments.push_back(std::move(segment));
  }
  return segments;
}

}  // namespace tarvoni::contract
