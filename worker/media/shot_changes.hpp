#pragma once
// Where the picture cuts from one shot to another, near a given time: ffmpeg's scene score
// (how much a picture differs from the one before, 0..1) over a short stretch of the source,
// decoded small so the look stays cheap.
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "worker/common/tool_runner.hpp"

namespace tarvoni::worker {

// A picture that differs from the one before by more than this begins another shot.
inline constexpr double kShotChangeScore = 0.3;

// Collects the times of ffmpeg's metadata print lines ("frame:N pts:P pts_time:T").
class ShotChangeParser {
 public:
  void feed(std::string_view line);
  const std::vector<double>& times() const { return times_; }

 private:
  std::vector<double> times_;
};

// The shot changes in [from, from + duration) of `source`, in source seconds, in order. The
// picture at `from` itself counts as none (it has no picture before it to differ from).
Result<std::vector<double>> find_shot_changes(ToolRunner& runner, const std::string& ffmpeg, const std::string& source,
                                              double from, double duration);

}  // namespace tarvoni::worker
