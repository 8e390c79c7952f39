/*
 * Cuts one clip from a source video into a given aspect ratio and takes a still image from a
 * finished clip, both by running ffmpeg. The argument list and the reading of progress lines are
 * separate functions; the cutting function joins them and turns ffmpeg's output time into a
 * percentage.
 */
#include "worker/clip_cutting.hpp"

#include <charconv>

#include "core/json.hpp"

namespace tarvoni::worker {

// For 9:16 from 1920x1080, the width is min(1920, 607.5), cut down to the even 606, and the height
// stays 1080. Even sizes are needed because yuv420p halves the colour planes in both directions.
std::string centre_crop_filter(const OutputRatio& ratio) {
  const std::string w = std::to_string(ratio.width);
  const std::string h = std::to_string(ratio.height);
  // crop centres by default; the quotes keep the commas inside min() out of the filter chain.
  return "crop=w='trunc(min(iw,ih*" + w + "/" + h + ")/2)*2':h='trunc(min(ih,iw*" + h + "/" + w +
         ")/2)*2',setsar=1,format=yuv420p";
}

// "-ss" stands before "-i" so that ffmpeg seeks in the input, and the "?" lets a source without
// sound pass. The program itself is not in the list; cut_clip puts it in front.
std::vector<std::string> cut_arguments(const CutRequest& request) {
  return {"-hide_banner",  "-nostdin",
          "-v",            "error",
          "-y",            "-ss",
          display_to_string(request.start),
          "-i",            request.source,
          "-t",            display_to_string(request.duration),
          "-map",          "0:v:0",
          "-map",          "0:a:0?",
          "-vf",           centre_crop_filter(request.ratio),
          "-c:v",          "libx264",
          "-preset",       "veryfast",
          "-crf",          "21",
          "-c:a",          "aac",
          "-b:a",          "160k",
          "-movflags",     "+faststart",
          "-progress",     "pipe:1",
          "-nostats",      request.output};
}

// "out_time_us=2500000" gives 2.5. Other lines, values that are not numbers and negative times
// give -1, which the caller ignores.
double progress_seconds(std::string_view line) {
  constexpr std::string_view key = "out_time_us=";
  if (!line.starts_with(key)) return -1;
  line.remove_prefix(key.size());
  long long micros = 0;
  auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), micros);
  if (error != std::errc() || micros < 0) return -1;
  return static_cast<double>(micros) / 1e6;
}

Status cut_clip(ToolRunner& runner, const std::string& ffmpeg, const CutRequest& request,
                const std::function<void(double)>& on_percent) {
  std::vector<std::string> argv = cut_arguments(request);
  argv.insert(argv.begin(), ffmpeg);
  auto run = TRY(runner.run(argv, [&](std::string_view line) {
    const double seconds = progress_seconds(line);
    // At 2.5 seconds of a 10-second clip this reports 25. The duration check prevents a division
    // by zero.
    if (seconds >= 0 && on_percent && request.duration > 0)
      on_percent(std::min(100.0, seconds / request.duration * 100.0));
  }));
  if (!run.status.success())
    return fail("ffmpeg could not cut the clip" + error_tail_suffix(run.stderr_tail) + ".");
  return {};
}

Status write_thumbnail(ToolRunner& runner, const std::string& ffmpeg, const std::string& clip,
                       double clip_seconds, const std::string& output) {
  // Takes the frame at the middle, so a 12-second clip is read at 6 seconds.
  auto run = TRY(runner.run({ffmpeg, "-hide_banner", "-nostdin", "-v", "error", "-y", "-ss",
                             display_to_string(std::max(0.0, clip_seconds / 2.0)), "-i", clip,
                             "-frames:v", "1", "-q:v", "3", "-update", "1", output}));
  if (!run.status.success())
    return fail("ffmpeg could not write the thumbnail" + error_tail_suffix(run.stderr_tail) + ".");
  return {};
}

}  // namespace tarvoni::worker
