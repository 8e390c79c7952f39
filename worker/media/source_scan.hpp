#pragma once
// The first look at a whole source, for the choice of moments: its sound level and a quick scan
// of its pictures for faces, taken from one run of ffmpeg that decodes the source once.
#include <functional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "worker/common/tool_runner.hpp"
#include "worker/media/face_detection.hpp"
#include "worker/media/loudness.hpp"
#include "worker/media/loudness_parts.hpp"

namespace tarvoni::worker {

struct SourceScan {
  LoudnessTrack track;            // empty without `with_sound`
  std::vector<FaceSample> faces;  // empty without a detector
};

// The sound of the first audio stream when `with_sound`, and the faces of `faces` (its source is
// the one scanned) when a detector is given. `on_progress` gets the share done (0..1). Without a
// detector, the sound is measured from `sound` when its decoding was started already.
Result<SourceScan> scan_source(ToolRunner& runner, const std::string& ffmpeg, const FaceDetector* detector,
                               const SamplingRequest& faces, bool with_sound,
                               const std::function<void(double)>& on_progress, SoundDecoding* sound = nullptr);

}  // namespace tarvoni::worker
