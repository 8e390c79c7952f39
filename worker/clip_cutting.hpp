#pragma once
// Cutting one clip out of the source with ffmpeg: H.264 + AAC, a centred crop to the output
// ratio, progress from ffmpeg's -progress lines.
#include <functional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "worker/job_options.hpp"
#include "worker/tool_runner.hpp"

namespace tarvoni::worker {

// The video filter of a centred crop to the ratio (even sides, square pixels, 4:2:0).
std::string centre_crop_filter(const OutputRatio& ratio);

struct CutRequest {
  std::string source;  // absolute path
  std::string output;  // absolute path ending in .mp4
  double start = 0;
  double duration = 0;
  OutputRatio ratio;
};

// The ffmpeg arguments (after the program) of a cut.
std::vector<std::string> cut_arguments(const CutRequest& request);

// Runs the cut; `on_percent` gets 0..100 as ffmpeg reports its position.
Status cut_clip(ToolRunner& runner, const std::string& ffmpeg, const CutRequest& request,
                const std::function<void(double)>& on_percent);

// The position in seconds from one "-progress" line ("out_time_us=…"), or a negative number.
double progress_seconds(std::string_view line);

// Writes one JPEG frame from the middle of a clip.
Status write_thumbnail(ToolRunner& runner, const std::string& ffmpeg, const std::string& clip,
                       double clip_seconds, const std::string& output);

}  // namespace tarvoni::worker
