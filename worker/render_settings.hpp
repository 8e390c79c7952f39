#pragma once
// The encoder settings of a clip: output size from the chosen render quality and ratio, the
// H.264 settings that quality implies, and what happens to a hardware encoder this worker does
// not have (it renders on the CPU and says so).
#include <string>
#include <vector>

#include "core/json.hpp"
#include "worker/framing.hpp"
#include "worker/job_options.hpp"

namespace tarvoni::worker {

struct RenderSettings {
  std::string quality = "auto";  // "auto", "720p", "1080p", "2k", "4k"
  int short_edge = 0;            // 0 for "auto"
  std::string preset = "veryfast";
  int crf = 21;
  int maxrate_kbps = 0;  // 0: no cap
  int audio_kbps = 160;
  std::string encoder_requested = "auto";
  std::string note;  // why the requested encoder is not used, empty otherwise
};

// From "render_quality", "gpu_preset" and "video_encoder".
RenderSettings render_settings(const Json& options);

// The output frame: the asked quality's short edge in the output ratio, or for "auto" the crop's
// own size, scaled down to a short edge of 1080 px when it is larger. Even sides.
std::pair<int, int> output_size(const CropSize& crop, const OutputRatio& ratio, const RenderSettings& settings);

// The ffmpeg output options of the video and sound encoders.
std::vector<std::string> encoder_arguments(const RenderSettings& settings);

}  // namespace tarvoni::worker
