#pragma once
// Cutting one clip out of the source with ffmpeg: the framing filter (crop that follows a face,
// fixed crop or fit), burned-in subtitles, the channel name and a logo when asked, H.264 + AAC with the render
// quality's settings, progress from ffmpeg's -progress lines.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "worker/common/tool_runner.hpp"
#include "worker/media/loudness.hpp"

namespace tarvoni::worker {

struct CutRequest {
  std::string source;  // absolute path
  std::string output;  // absolute path ending in .mp4
  double start = 0;
  double duration = 0;
  // The stretches kept, in seconds from `start`, when the clip leaves out what lies between them
  // (its picture and sound joined end to end); empty: the whole `duration`. The framing chain and
  // the subtitles then see the clip's own time, the stretches one after another.
  std::vector<KeptSpan> kept;
  std::string video_filter;                 // the framing chain (input: the source picture)
  std::string subtitles_filter;             // empty: no subtitles
  std::string name_filter;                  // the channel name's drawtext (channel_name.hpp), empty for none
  std::string audio_filter;                 // for the sound, empty: as it is
  std::vector<std::string> encoder;         // ffmpeg output options of the encoders
  std::string logo;                         // image laid over the picture, empty for none
  std::string logo_position = "top_right";  // "top_left", "top_right", "bottom_left", "bottom_right"
  int logo_width = 0;                       // px; the logo keeps its own shape
};

// The start of a filter graph on input 0 that joins the stretches `kept` (seconds of the input)
// end to end: their picture as [kv] and their sound as [ka], followed by ";".
std::string joined_stretches(const std::vector<KeptSpan>& kept);

// The same for the sound alone: the stretches' sound joined end to end as [ka], followed by ";".
std::string joined_sound(const std::vector<KeptSpan>& kept);

// The length of the cut clip: its stretches, else its duration.
double cut_seconds(const CutRequest& request);

// The ffmpeg arguments (after the program) of a cut.
std::vector<std::string> cut_arguments(const CutRequest& request);

// Runs the cut; `on_percent` gets 0..100 as ffmpeg reports its position.
Status cut_clip(ToolRunner& runner, const std::string& ffmpeg, const CutRequest& request,
                const std::function<void(double)>& on_percent);

// The position in seconds from one "-progress" line ("out_time_us=…"), or a negative number.
double progress_seconds(std::string_view line);

// Writes one JPEG frame from the middle of a clip.
Status write_thumbnail(ToolRunner& runner, const std::string& ffmpeg, const std::string& clip, double clip_seconds,
                       const std::string& output);

}  // namespace tarvoni::worker
