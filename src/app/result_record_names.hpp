#pragma once
// The names the host and the worker share for a finished result's record: its file, and the
// fields of it that name the source video, which is the one media the worker opens on a record's
// word (the host checks them before every such run).
#include <array>
#include <string_view>

namespace tarvoni::app {

inline constexpr std::string_view kResultMetadataFileName = "metadata.json";

// In this order: the first that names an existing file is the source.
inline constexpr std::array<std::string_view, 2> kResultSourceFields = {"source_cache", "source_original"};

}  // namespace tarvoni::app
