/*
 * Samples a video frame by having ffmpeg shrink a small crop to a single pixel and reading its
 * three bytes.
 */
#include "support/picture_colour.hpp"

#include <string>

#include "platform/process.hpp"

namespace tarvoni::testing {

std::array<int, 3> colour_at(const std::filesystem::path& clip, double seconds, double x, double y) {
  platform::ProcessOptions options;
  // The crop offset is the centre minus 8: x = 0.5 on a 640-pixel width starts at 312. Area
  // scaling to 1:1 does the averaging.
  options.argv = {
      "ffmpeg",    "-hide_banner",
      "-v",        "error",
      "-ss",       std::to_string(seconds),
      "-i",        clip.string(),
      "-frames:v", "1",
      "-vf",       "crop=16:16:" + std::to_string(x) + "*iw-8:" + std::to_string(y) + "*ih-8,scale=1:1:flags=area",
      "-f",        "rawvideo",
      "-pix_fmt",  "rgb24",
      "pipe:1"};
  auto run = platform::run_to_end(options);
  // One rgb24 pixel is exactly three bytes; a time past the end yields none. The casts keep values
  // above 127 from turning negative where char is signed.
  if (!run || run->stdout_bytes.size() != 3) return {-1, -1, -1};
  return {static_cast<unsigned char>(run->stdout_bytes[0]), static_cast<unsigned char>(run->stdout_bytes[1]),
          static_cast<unsigned char>(run->stdout_bytes[2])};
}

std::string rgb_text(const std::array<int, 3>& colour) {
  return "rgb " + std::to_string(colour[0]) + " " + std::to_string(colour[1]) + " " + std::to_string(colour[2]);
}

}  // namespace tarvoni::testing
