#pragma once
// The answer of a reopened result written as text while its metadata.json is read: the metadata
// in the compact encoding with its members sorted, "clips" filtered, "metadata_path" and
// "output_dir" set, without building the value first. Metadata with a member given twice in one
// object, or that is not valid, is left to the caller, which parses it into a value and writes
// that: the answer is the same either way.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tarvoni::results {

inline constexpr std::string_view kClipOutsideResults = "File clip berada di luar folder hasil Tarvoni.";
inline constexpr std::string_view kThumbnailOutsideResults = "Thumbnail clip berada di luar folder hasil Tarvoni.";
inline constexpr std::string_view kNoClipLeft = "File clip dari hasil ini sudah tidak tersedia.";

// Where a clip or thumbnail a record names lies.
enum class Place { missing, inside, outside };
using PlaceOf = std::function<Place(const std::string& named)>;

// The two members the load adds, as UTF-8.
struct ResultPaths {
  std::string metadata_path;
  std::string output_dir;
};

// The answer for the metadata `text`, its clip records kept as the load keeps them (a record
// that is no object or names no clip text, or whose clip is missing, left out; a missing
// thumbnail's member left out; a clip or thumbnail outside the folder refuses the whole load, as
// does a list left empty). Nothing when this does not apply: the text is no valid JSON or nested
// deeper than the readers take, an object has a member twice, or the text is no object with a
// "clips" list.
std::optional<Result<std::string>> write_clip_results_answer(std::string_view text, const ResultPaths& paths,
                                                             const PlaceOf& place_of);

}  // namespace tarvoni::results
