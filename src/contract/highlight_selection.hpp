#pragma once
// The segments a highlight compilation is rendered from when the user edited it: the page writes
// {"clips": [{"match_id", "source", "start", "end"}, ...]} (one entry per segment, in the order
// of the compilation; times in seconds of the segment's source), the host hands the text on
// unchanged ("--highlight-selection") and the worker renders exactly these segments.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace tarvoni::contract {

struct SelectedSegment {
  std::optional<std::string> match_id;  // the segment's source id (its file name)
  std::string source;                   // path of the recording
  double start = 0;
  double end = 0;
};

// Nothing when the text holds no selection (empty or null: the moments are chosen afresh); else
// the segments in order. Refused, with the reason in the user's language: a text that is not such
// an object, an empty list, a segment without its source or with times that are no range.
Result<std::optional<std::vector<SelectedSegment>>> parse_highlight_selection(std::string_view text);

}  // namespace tarvoni::contract
