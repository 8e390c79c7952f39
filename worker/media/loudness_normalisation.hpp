#pragma once
// Evening out a clip's loudness: short-form platforms play near -14 LUFS, so with "Audio
// enhancement" on each clip is brought there. ffmpeg's loudnorm measures the clip's range of the
// source; the cut then applies the gain that takes it to the target, with a true-peak limiter
// at -1.5 dBTP. Speech often needs that limiter, which takes some loudness back: sound-only
// measures of the limited sound add what it took, a few rounds at most, as more gain makes it
// take more. (loudnorm's own second pass falls back to its dynamic mode there and ends 1 to 2 LU
// short of the target.) A clip that joins
// stretches of the source is measured on its stretches joined, not on what lies between them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "worker/common/tool_runner.hpp"
#include "worker/media/loudness.hpp"

namespace tarvoni::worker {

inline constexpr double kClipLoudnessLufs = -14.0;
inline constexpr double kClipTruePeakDb = -1.5;
// The most a clip is raised, so that near-silence is not blown up into hiss.
inline constexpr double kLargestLoudnessGainDb = 30.0;

// What loudnorm's measure reports (its "input_*" figures).
struct LoudnessMeasure {
  double integrated = 0;  // LUFS
  double true_peak = 0;   // dBTP
};

// The figures from loudnorm's JSON print at the end of `log`; nothing when it holds none, or when
// the range is silent (no finite loudness to bring anywhere).
std::optional<LoudnessMeasure> read_loudness_measure(std::string_view log);

// Measures [start, start + duration) of the first sound stream of `source`, or only the stretches
// `kept` of it joined end to end (seconds from `start`, as a cut's; empty: the whole range), after
// `filter` (none when empty).
Result<std::optional<LoudnessMeasure>> measure_clip_loudness(ToolRunner& runner, const std::string& ffmpeg,
                                                             const std::string& source, double start, double duration,
                                                             const std::vector<KeptSpan>& kept = {},
                                                             const std::string& filter = {});

// The sound filter that raises (or lowers) by `gain_db` and holds the true peak under
// kClipTruePeakDb, at 48 kHz.
std::string loudness_filter(double gain_db);

// The filter that brings [start, start + duration) of `source`, or its stretches `kept` joined, to
// kClipLoudnessLufs; nothing when that sound is silent.
Result<std::optional<std::string>> even_loudness_filter(ToolRunner& runner, const std::string& ffmpeg,
                                                        const std::string& source, double start, double duration,
                                                        const std::vector<KeptSpan>& kept = {});

}  // namespace tarvoni::worker
