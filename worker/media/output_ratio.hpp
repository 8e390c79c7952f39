#pragma once
// The shape of a rendered clip: its width to height ratio, and the preset it came from. The clip
// job reads it from its options (clip_job/job_options.hpp); cropping and sizing work from it.
#include <string>

namespace tarvoni::worker {

struct OutputRatio {
  int width = 9;
  int height = 16;
  std::string preset = "tiktok";  // the preset it came from, or the ratio text itself
  std::string text() const { return std::to_string(width) + ":" + std::to_string(height); }
};

}  // namespace tarvoni::worker
