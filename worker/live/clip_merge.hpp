#pragma once
// "--merge-clips": finished clips joined into one video, in order, by one ffmpeg run. Each clip
// is trimmed, framed into the first clip's frame ("fit" pads, "fill" crops; zoom and pan crop
// first), given its own gain, and joined to the one before by a cut (concat) or a fade (xfade and
// acrossfade); the sound may be loudness-normalised at the end. Progress lines
// {"type": "multistream_merge_progress", "progress", "message"} follow ffmpeg's position; the
// last line is {"type": "multistream_merge_completed", ...}. The video is written under a
// temporary name and renamed when complete, so a failed or cancelled merge leaves nothing.
#include <optional>
#include <string>
#include <vector>

#include "contract/worker_request.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::worker {

// Fades last this long, or less when a clip next to the joint is short.
inline constexpr double kMergeFadeSeconds = 0.5;

struct MergeItem {
  std::string path;
  double start = 0;
  std::optional<double> end;
  std::string layout = "fit";
  std::string transition;  // into this clip; empty: the merge's
  double crop_zoom = 1;
  double crop_pan_x = 0;
  double crop_pan_y = 0;
  double audio_gain_db = 0;
};

Result<std::vector<MergeItem>> parse_merge_items(const std::string& json_text);

// One clip as the merge uses it: the part kept, and whether it has sound.
struct MergeInput {
  MergeItem item;
  double duration = 0;  // of the part kept
  bool has_audio = false;
};

// The ffmpeg filter graph joining the inputs (input i is the i-th clip) into [vout] and [aout]
// at width x height, and the length of the result.
struct MergeGraph {
  std::string filter;
  double duration = 0;
};
MergeGraph build_merge_graph(const std::vector<MergeInput>& inputs, const std::string& transition, int width,
                             int height, bool normalize_audio);

// The exit code when argv is a merge, else nothing.
int run_merge_clips(const contract::WorkerRequest& request);

}  // namespace tarvoni::worker
