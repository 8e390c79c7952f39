#pragma once
// The check of a re-render's layout map (the user's stream map from the Edit Workspace) before
// the text goes to the worker unchanged: bounded size, one JSON object, a known mode and a
// bounded donation list. Everything else in the map is the worker's to read.
#include <string_view>

#include "core/result.hpp"

namespace tarvoni::results {

inline constexpr std::size_t kMaxLayoutMapBytes = 128'000;
inline constexpr std::size_t kMaxLayoutMapDonations = 256;

Status validate_layout_map_text(std::string_view text);

}  // namespace tarvoni::results
