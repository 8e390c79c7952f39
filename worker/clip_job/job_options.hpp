#pragma once
// What the clip job takes from its command line and its processing options: how many clips,
// how long, and in which output ratio.
#include <string>

#include "core/json.hpp"
#include "core/result.hpp"
#include "worker/media/output_ratio.hpp"

namespace tarvoni::worker {

// The ratio of this job's output. The options carry the chosen ratios in "output_variants" and
// this item's place among them in "variant_index"; without a usable index "output_preset"
// decides. Presets: "tiktok", "reels", "shorts" 9:16; "portrait" 4:5; "square" 1:1; "landscape"
// 16:9; a text "W:H" of two whole numbers is taken as it is. Anything else gives 9:16.
OutputRatio output_ratio(const Json& options);

// A whole number from a flag's text within [low, high]; the message names the flag.
Result<int> parse_bounded_int(const std::string& text, const std::string& flag, int low, int high);

// The clip length: the --clip-duration value, held within the custom minimum and maximum when
// "timing_mode" is "custom" (this worker cuts every clip to the same length).
double clip_seconds_for(const Json& options, int clip_duration);

// "timing_mode" as the clip records report it: "custom" or "smart".
std::string timing_mode_of(const Json& options);

// The name of the job's result folder: the options' "title_override", else "output_name" (a
// hook item names its clip after the stream), else the source's title.
std::string result_title(const Json& options, const std::string& source_title);

}  // namespace tarvoni::worker
