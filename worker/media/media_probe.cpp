/*
 * Runs ffprobe on a source and turns its JSON into a MediaInfo, refusing input without a usable
 * picture or length. probe_media starts the tool and hands its standard output to
 * media_info_from_ffprobe_json, which needs no process and works on text alone. The small readers
 * above it turn missing or unreadable numbers into 0, and the parser takes 0 as "not stated": it
 * tries a second field where there is one, and fails only for size and duration.
 */
#include "worker/media/media_probe.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace tarvoni::worker {

namespace {

// Takes both JSON numbers and numbers in quotes, as ffprobe prints durations and sample rates as
// strings. Text such as "N/A" converts nothing and gives 0, and the finite check drops "inf" and
// "nan", which strtod accepts.
double number_from(const Json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    if (end != text.c_str() && std::isfinite(parsed)) return parsed;
  }
  return 0.0;
}

// Reads a fraction such as "30000/1001" (about 29.97). "0/0" gives 0 instead of a division by
// zero, so the caller can try another field.
double rate_from(const Json& value) {
  if (!value.is_string()) return 0.0;
  const std::string text = value.get<std::string>();
  const auto slash = text.find('/');
  if (slash == std::string::npos) return number_from(value);
  const double num = std::strtod(text.substr(0, slash).c_str(), nullptr);
  const double den = std::strtod(text.substr(slash + 1).c_str(), nullptr);
  return den > 0 ? num / den : 0.0;
}

// Rotation in degrees from the display matrix side data or the older "rotate" tag.
int rotation_of(const Json& stream) {
  double rotation = 0;
  if (auto tags = stream.find("tags"); tags != stream.end() && tags->is_object())
    if (auto rotate = tags->find("rotate"); rotate != tags->end()) rotation = number_from(*rotate);
  // Side data is read after the tag, so its rotation wins when a stream carries both.
  if (auto side = stream.find("side_data_list"); side != stream.end() && side->is_array())
    for (const auto& entry : *side)
      if (entry.is_object() && entry.contains("rotation")) rotation = number_from(entry["rotation"]);
  // The remainder keeps its sign in C++, so a turn of -90 stays -90 here and becomes 270 below.
  int degrees = static_cast<int>(std::lround(rotation)) % 360;
  if (degrees < 0) degrees += 360;
  return degrees;
}

}  // namespace

Result<MediaInfo> media_info_from_ffprobe_json(std::string_view json_text) {
  auto parsed = parse_json(json_text);
  if (!parsed || !parsed->is_object())
    return fail(ErrorCode::not_video_file, "Format file tidak valid: ffprobe tidak dapat membacanya.");
  const Json& root = *parsed;
  MediaInfo info;
  // Points into `parsed`, which has to outlive every use of it.
  const Json* video = nullptr;
  if (auto streams = root.find("streams"); streams != root.end() && streams->is_array()) {
    for (const auto& stream : *streams) {
      if (!stream.is_object()) continue;
      const std::string type = stream.value("codec_type", "");
      // Cover art is stored as a one-picture video stream; it is no video.
      bool attached_picture = false;
      if (auto disposition = stream.find("disposition"); disposition != stream.end() && disposition->is_object())
        attached_picture = disposition->value("attached_pic", 0) == 1;
      // The first video stream that is no cover art is kept; later ones are ignored.
      if (type == "video" && !video && !attached_picture) video = &stream;
      if (type == "audio" && !info.has_audio) {
        info.has_audio = true;
        info.audio_codec = stream.value("codec_name", "");
        info.audio_sample_rate = static_cast<int>(number_from(stream.value("sample_rate", Json())));
      }
    }
  }
  if (!video) return fail(ErrorCode::not_video_file, "Format file tidak valid: tidak ada stream video.");
  info.width = video->value("width", 0);
  info.height = video->value("height", 0);
  if (info.width <= 0 || info.height <= 0)
    return fail(ErrorCode::not_video_file, "Format video tidak valid: ukuran gambar tidak diketahui.");
  // A quarter turn swaps the sides: 1920x1080 at 270 degrees becomes 1080x1920. A half turn leaves
  // them as they are.
  if (const int rotation = rotation_of(*video); rotation == 90 || rotation == 270) std::swap(info.width, info.height);
  info.video_codec = video->value("codec_name", "");
  info.frame_rate = rate_from(video->value("avg_frame_rate", Json()));
  if (info.frame_rate <= 0) info.frame_rate = rate_from(video->value("r_frame_rate", Json()));

  if (auto format = root.find("format"); format != root.end() && format->is_object()) {
    info.duration = number_from(format->value("duration", Json()));
    info.format_name = format->value("format_name", "");
  }
  // The container's duration comes first; the video stream's own is used only when that is missing
  // or not positive.
  if (info.duration <= 0) info.duration = number_from(video->value("duration", Json()));
  if (info.duration <= 0)
    return fail(ErrorCode::not_video_file, "Format video tidak valid: durasi tidak dapat dibaca.");
  return info;
}

Result<MediaInfo> probe_media(ToolRunner& runner, const std::string& ffprobe, const std::string& path) {
  auto run =
      TRY(runner.run({ffprobe, "-v", "error", "-print_format", "json", "-show_format", "-show_streams", "-i", path}));
  if (!run.status.success())
    return fail(ErrorCode::not_video_file,
                "File bukan video yang dapat dibaca (format tidak valid)" + error_tail_suffix(run.stderr_tail) + ".");
  auto info = media_info_from_ffprobe_json(run.stdout_text);
  if (!info) return fail(info.error().context("File bukan video yang dapat dibaca: "));
  return info;
}

// Uses the shorter side, so 1080x1920 and 1920x1080 are both "1080p". Sizes between steps take the
// lower one (768 gives "720p"); below 720 the side itself is named, as in "360p".
std::string quality_label(int width, int height) {
  const int short_side = std::min(width, height);
  if (short_side >= 2160) return "4k";
  if (short_side >= 1440) return "2k";
  if (short_side >= 1080) return "1080p";
  if (short_side >= 720) return "720p";
  return std::to_string(short_side) + "p";
}

}  // namespace tarvoni::worker
