#pragma once
// A long source's sound measured on several cores, with the very track one run of
// measure_loudness gives. One ffmpeg run decodes and resamples the whole sound (the only steps
// that must see all of it: the AAC decoder's noise never comes out the same after a seek), prints
// each frame's time as the one run does and writes its 16 kHz samples to the worker; the worker
// hands each part's stretch, with a lead-in before it, to a run of its own that cuts it into the
// same frames and measures them, side by side. The lead-in's frames are left out: the speech
// band's filters have settled by the first frame kept.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "worker/common/tool_runner.hpp"
#include "worker/media/loudness.hpp"

namespace tarvoni::worker {

// Frames measured before a part's own and left out (2 s).
inline constexpr std::size_t kPartLeadFrames = 20;

// A part's stretch in frames of LoudnessTrack::frame_seconds; `frames` 0 runs to the end.
struct LoudnessPart {
  std::size_t first_frame = 0;
  std::size_t frames = 0;
};

// The parts a source of `source_seconds` is measured in on `cores` cores: one a minute, at most
// one a core beside the decoding run's and at most 5 (each run's start costs about a tenth of a
// second of CPU; more parts save little), each shorter than the one before it; none (one whole
// run) for a source under two minutes, where the parts' starts would cost more than they save.
std::vector<LoudnessPart> loudness_parts(double source_seconds, unsigned cores);

// measure_loudness over the whole source, in `parts` (one whole run when there are fewer than
// two). The decoding run goes through `job`, each part's on a runner of its own that is cancelled
// with `job`. `on_time` gets the seconds measured so far, from this thread.
Result<LoudnessTrack> measure_loudness_in_parts(ToolRunner& job, const std::string& ffmpeg, const std::string& path,
                                                const std::vector<LoudnessPart>& parts,
                                                const std::function<void(double)>& on_time);

}  // namespace tarvoni::worker
