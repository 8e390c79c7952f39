/*
 * Picks out sources in an AVI container and remuxes them to MP4 without re-encoding, reusing an
 * earlier copy where it can. Each failure of the tool run or the rename ends in an empty result.
 */
#include "worker/editor/timeline_playback.hpp"

#include <sstream>
#include <vector>

#include "platform/atomic_file.hpp"
#include "worker/common/tool_runner.hpp"

namespace tarvoni::worker {

namespace fs = std::filesystem;

bool wants_playback_copy(const MediaInfo& media) {
  std::istringstream names(media.format_name);
  // ffprobe may give several comma-separated names, so each is compared whole.
  for (std::string name; std::getline(names, name, ',');)
    if (name == "avi") return true;
  return false;
}

std::optional<fs::path> playback_copy(const std::string& ffmpeg, const std::string& source, const MediaInfo& media,
                                      const fs::path& folder) {
  const fs::path copy = folder / "playback.mp4";
  std::error_code error;
  const auto copy_time = fs::last_write_time(copy, error);
  // A missing copy sets `error` and stops here. The last `!error` matters: an unreadable source
  // time comes back as the smallest time, which any copy would pass.
  if (!error && fs::is_regular_file(copy, error) && copy_time >= fs::last_write_time(source, error) && !error)
    return copy;
  const fs::path part = folder / "playback.part.mp4";
  std::vector<std::string> argv{ffmpeg, "-hide_banner", "-nostdin", "-v",   "error", "-y", "-i",
                                source, "-map",         "0:v:0",    "-map", "0:a?",  "-c", "copy"};
  // MPEG-4 Part 2 in AVI often packs a B-frame into the packet before it; MP4 holds one frame a
  // packet, each with its own time.
  if (media.video_codec == "mpeg4") argv.insert(argv.end(), {"-bsf:v", "mpeg4_unpack_bframes"});
  argv.insert(argv.end(), {"-movflags", "+faststart", "-f", "mp4", part.string()});
  ToolRunner runner;
  auto run = runner.run(argv);
  // The rename runs only after ffmpeg succeeded.
  if (!run || !run->status.success() || !platform::replace_file(part, copy)) {
    fs::remove(part, error);
    return std::nullopt;
  }
  return copy;
}

}  // namespace tarvoni::worker
