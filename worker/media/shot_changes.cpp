#include "worker/media/shot_changes.hpp"

#include <algorithm>
#include <charconv>

#include "core/json.hpp"

namespace tarvoni::worker {

void ShotChangeParser::feed(std::string_view line) {
  if (!line.starts_with("frame:")) return;
  constexpr std::string_view key = "pts_time:";
  const auto at = line.find(key);
  if (at == std::string_view::npos) return;
  line.remove_prefix(at + key.size());
  double seconds = 0;
  const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), seconds);
  if (error == std::errc() && seconds >= 0) times_.push_back(seconds);
}

Result<std::vector<double>> find_shot_changes(ToolRunner& runner, const std::string& ffmpeg, const std::string& source,
                                              double from, double duration) {
  from = std::max(0.0, from);
  ShotChangeParser parser;
  // One decoding thread: a search decodes a few seconds, and the clips' searches run side by side
  // (their frames are the same with any number of threads).
  auto run = TRY(
      runner.run({ffmpeg,
                  "-hide_banner",
                  "-nostdin",
                  "-v",
                  "error",
                  "-threads",
                  "1",
                  "-ss",
                  display_to_string(from),
                  "-t",
                  display_to_string(duration),
                  "-i",
                  source,
                  "-map",
                  "0:v:0",
                  "-vf",
                  "scale=160:-2,select='gt(scene\\," + display_to_string(kShotChangeScore) + ")',metadata=print:file=-",
                  "-f",
                  "null",
                  "-"},
                 [&](std::string_view line) { parser.feed(line); }));
  if (!run.status.success())
    return fail("ffmpeg gagal mencari pergantian adegan" + error_tail_suffix(run.stderr_tail) + ".");
  std::vector<double> changes;
  // The first picture decoded has nothing before it to differ from: a change there is the seek's.
  for (const double t : parser.times())
    if (t > 0.02) changes.push_back(from + t);
  return changes;
}

}  // namespace tarvoni::worker
