#pragma once
// What ffprobe tells about a source video: frame size as shown, duration, sound.
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"
#include "worker/common/tool_runner.hpp"

namespace tarvoni::worker {

struct MediaInfo {
  int width = 0;  // as displayed (rotation applied)
  int height = 0;
  double duration = 0.0;  // seconds
  double frame_rate = 0.0;
  bool has_audio = false;
  int audio_sample_rate = 0;  // of the first sound stream; 0 when not stated
  std::string video_codec;
  std::string audio_codec;
  std::string format_name;  // ffprobe's names of the container, e.g. "avi" or "mov,mp4,m4a,3gp,3g2,mj2"
};

// Reads `ffprobe -show_format -show_streams` JSON. Fails with a message when the text holds no
// video stream or no usable duration.
Result<MediaInfo> media_info_from_ffprobe_json(std::string_view json_text);

// Runs ffprobe on `path`. A file ffprobe cannot read fails with "The file is not a readable
// video" and ffprobe's last words.
Result<MediaInfo> probe_media(ToolRunner& runner, const std::string& ffprobe, const std::string& path);

// "4k", "2k", "1080p", "720p" or "<short side>p", from the shorter side of the frame.
std::string quality_label(int width, int height);

}  // namespace tarvoni::worker
