#pragma once
// "--assess-clip": the Quality Gate's verdict on one finished clip, from what can be measured:
// length, frame size, loudness (EBU R128 integrated), black stretches and frozen stretches. Each
// check passes, warns or fails with its figure and reason; the score starts at 100 and loses
// points per warning and failure, and is blended with the candidate score when one was given.
// The answer is one JSON object on standard output:
//   {"verdict": "pass"|"review"|"reject", "score", "technical_score", "candidate_score",
//    "checks": [{"name", "status", "value", "message"}], "facts": {...}, "path"}
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "contract/worker_request.hpp"
#include "core/json.hpp"

namespace tarvoni::worker {

struct ClipFacts {
  double duration = 0;
  int width = 0;
  int height = 0;
  bool has_audio = false;
  std::optional<double> integrated_lufs;  // none without sound or when unmeasurable
  double black_seconds = 0;
  double frozen_seconds = 0;
};

// Reads ffmpeg's log of blackdetect, freezedetect and ebur128 into the facts.
class AssessmentLogParser {
 public:
  void feed(std::string_view line);
  // A freeze still open when the clip ends lasts to its end.
  void finish(double clip_duration);
  double black_seconds() const { return black_; }
  double frozen_seconds() const { return frozen_; }
  std::optional<double> integrated_lufs() const { return lufs_; }

 private:
  double black_ = 0;
  double frozen_ = 0;
  std::optional<double> lufs_;
  std::optional<double> open_freeze_;
  bool in_summary_ = false;
};

// The verdict object for the facts (without "path").
Json assess_clip_facts(const ClipFacts& facts, std::optional<double> candidate_score);

// The exit code when argv is an assessment, else nothing.
int run_assess_clip(const contract::WorkerRequest& request);

}  // namespace tarvoni::worker
