#pragma once
// The encoder settings of a clip: output size from the chosen render quality and ratio, the
// H.264 settings that quality implies, and what happens to a hardware encoder this worker does
// not have (it renders on the CPU and says so).
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "worker/media/framing.hpp"
#include "worker/media/output_ratio.hpp"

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

// Pixels rounded to the nearest even size of at least 2, as the encoder wants them.
int even_pixels(double pixels);

// The short edge "auto" renders at for a source: the largest quality class (2160, 1440, 1080,
// 720) the source fills in the output ratio, else the edge it does fill.
int auto_short_edge(int source_width, int source_height, const OutputRatio& ratio);

// The output frame: the quality's short edge in the output ratio ("auto": the source's class, at
// least 720), whatever the crop's own size or zoom: a smaller crop is scaled up. Even sides.
std::pair<int, int> output_size(int source_width, int source_height, const OutputRatio& ratio,
                                const RenderSettings& settings);

// For the clip's details, when the source cannot fill the chosen quality in the ratio (its short
// edge there, counted as the quality picker counts it, is below the quality's; for "auto" below
// 720p): {"quality": the quality it falls short of, "source_width", "source_height"}.
std::optional<Json> source_below_quality(int source_width, int source_height, const OutputRatio& ratio,
                                         const RenderSettings& settings);

// The ffmpeg output options of the video and sound encoders.
std::vector<std::string> encoder_arguments(const RenderSettings& settings);

}  // namespace tarvoni::worker
