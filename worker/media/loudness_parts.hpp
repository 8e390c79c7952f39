#pragma once
// A long source's sound measured on several cores, with the very track one run of
// measure_loudness gives. One ffmpeg run decodes and resamples the whole sound (the only steps
// that must see all of it: the AAC decoder's noise never comes out the same after a seek), prints
// each frame's time as the one run does and writes its 16 kHz samples to the worker; the worker
// hands each part's stretch, with a lead-in before it, to a run of its own that cuts it into the
// same frames and measures them, side by side. The lead-in's frames are left out: the speech
// band's filters have settled by the first frame kept.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <string_view>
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

// The decoding run of a source's sound, started before its parts are known (beside the probe of
// the source, whose start it hides): what it writes is kept (up to a bound, then the run waits)
// until a measure takes it. One dropped untaken is stopped.
class SoundDecoding {
 public:
  SoundDecoding(const std::string& ffmpeg, const std::string& path);
  ~SoundDecoding();
  SoundDecoding(const SoundDecoding&) = delete;
  SoundDecoding& operator=(const SoundDecoding&) = delete;
  const std::string& path() const { return path_; }
  // Hands the samples and the frame lines written so far, then those to come (on the run's own
  // thread), to these, and returns the run once it has ended.
  Result<ToolRun> take(const std::function<void(std::string_view)>& on_bytes, const LineHandler& on_line);
  void cancel();

 private:
  void keep_or_hand_on(std::string_view bytes);
  std::string path_;
  ToolRunner runner_;
  std::mutex mutex_;
  std::condition_variable taken_or_cancelled_;
  std::string kept_bytes_;
  std::vector<std::string> kept_lines_;
  std::function<void(std::string_view)> on_bytes_;
  LineHandler on_line_;
  bool cancelled_ = false;
  std::future<Result<ToolRun>> run_;
};

// measure_loudness over the whole source, in `parts` (one whole run when there are fewer than
// two and no decoding was `started`; with one, its parts or a single one). The decoding run goes
// through `job` (or is `started`'s), each part's on a runner of its own that is cancelled with
// `job`. `on_time` gets the seconds measured so far, from this thread.
Result<LoudnessTrack> measure_loudness_in_parts(ToolRunner& job, const std::string& ffmpeg, const std::string& path,
                                                const std::vector<LoudnessPart>& parts,
                                                const std::function<void(double)>& on_time,
                                                SoundDecoding* started = nullptr);

}  // namespace tarvoni::worker
