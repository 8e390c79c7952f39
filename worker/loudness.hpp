#pragma once
// Where a source is loud: its sound level second by second (measured by ffmpeg), and the choice
// of the loudest non-overlapping windows of one clip's length.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "worker/tool_runner.hpp"

namespace tarvoni::worker {

// A level for silence and for seconds ffmpeg reports as -inf.
inline constexpr double kSilenceDb = -120.0;

// Collects ffmpeg's per-second RMS levels from the ametadata print lines
// ("frame:N pts:P pts_time:T" followed by "lavfi.astats.Overall.RMS_level=L").
class LoudnessParser {
 public:
  void feed(std::string_view line);
  // One level (dB) per second of the source, from second 0; gaps read as silence.
  const std::vector<double>& levels() const { return levels_; }
  double last_time() const { return last_time_; }

 private:
  std::vector<double> levels_;
  double last_time_ = 0.0;
};

// Runs ffmpeg over the first audio stream; `on_time` gets the position reached (seconds).
Result<std::vector<double>> measure_loudness(ToolRunner& runner, const std::string& ffmpeg,
                                             const std::string& path,
                                             const std::function<void(double)>& on_time);

struct Moment {
  double start = 0;
  double end = 0;
  double peak = 0;     // start of the loudest second inside the window
  double mean_db = 0;  // mean power of the window, in dB
  double score = 0;    // 0..100, from the mean level (-60 dB and below is 0, 0 dB is 100)
};

// Up to `count` windows of `clip_seconds` inside [0, source_seconds], starting on whole seconds,
// that do not overlap, loudest first (ties: the earlier one). The loudest windows are taken one
// by one; when that leaves room unused and fewer windows than fit, the set of windows with the
// greatest total loudness is taken instead, so a long enough source always gives every clip.
std::vector<Moment> choose_loudest_windows(const std::vector<double>& levels_db, double source_seconds,
                                           double clip_seconds, int count);

// Windows spread evenly over the source, for a source without sound; in time order.
std::vector<Moment> spread_windows(double source_seconds, double clip_seconds, int count);

}  // namespace tarvoni::worker
