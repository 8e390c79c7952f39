#pragma once
// The faces of a source's key frames, searched in rounds where the choice of moments asks for
// them (find_moments_searching): each round is one run of ffmpeg that decodes only the stretches
// of the source around the pictures showing the seconds asked for (each stretch seeked to, on the
// grid of a scan of the whole source) and searches those pictures, the stretches side by side. The pictures of the
// other seconds are taken as showing no face, as a scan near the sound takes those far from it.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "worker/clip_job/moment_finder.hpp"
#include "worker/common/tool_runner.hpp"
#include "worker/media/face_detection.hpp"

namespace tarvoni::worker {

class DetectorPerThread;

class KeyFrameFaces {
 public:
  // Stretches searched side by side: half the cores, the others left to the decode and to the
  // clips prepared meanwhile.
  static std::size_t default_threads();
  // `scan`: the whole source's key-frame sampling, from its start; `on_progress` gets the share of
  // each round's pass done (0..1). `threads`: how many stretches are searched side by side.
  KeyFrameFaces(ToolRunner& runner, std::string ffmpeg, const FaceDetector& detector, SamplingRequest scan,
                std::function<void(double)> on_progress = {}, std::size_t threads = default_threads());
  ~KeyFrameFaces();
  // Searches the pictures that show the given seconds (those not searched before) in one pass and
  // answers the face presence per second (0 or 1) of the source so far: a second whose picture was
  // never searched has none.
  Result<std::vector<double>> search(const std::vector<std::size_t>& seconds);
  // search() as the choice of moments asks for it.
  FaceSearch searching();
  // The whole source's sampled pictures in time, with the faces of those searched (none for the
  // others).
  const std::vector<FaceSample>& samples() const { return samples_; }

 private:
  // The sampled picture whose faces a second takes (as faces_per_second reads them).
  std::size_t picture_of(std::size_t second) const;
  // One pass: the stretches of the source around the given pictures (numbers, ascending) decoded
  // in one run of ffmpeg (their key frames only, or every frame), and those pictures searched.
  Status search_pictures(const std::vector<std::size_t>& wanted, bool key_frames_only);
  // The same in one run over the whole source.
  Status search_whole_source(const std::vector<std::size_t>& wanted);

  ToolRunner& runner_;
  std::string ffmpeg_;
  const FaceDetector& detector_;
  std::unique_ptr<DetectorPerThread> detectors_;  // the stretches' searches side by side
  SamplingRequest scan_;
  std::function<void(double)> on_progress_;
  std::vector<FaceSample> samples_;
  std::vector<bool> searched_;  // per sampled picture
};

}  // namespace tarvoni::worker
