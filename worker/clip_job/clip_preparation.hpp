#pragma once
// What a clip's cut needs besides its moment, made ahead of the cut by a thread of its own: the
// moment's edges moved onto the shot changes near them, the faces it shows (with their mouths)
// and the gain that evens its loudness out. Clips are prepared a few at a time, while the source
// is still searched for faces and while earlier clips are cut: a preparation started for a moment
// guessed from the sound alone serves the moment chosen at last when the two are the same, and is
// dropped otherwise. The face samplings take turns (SamplingTurns).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "worker/clip_job/shot_edges.hpp"
#include "worker/common/tool_runner.hpp"
#include "worker/media/face_detection.hpp"
#include "worker/media/loudness.hpp"
#include "worker/media/mouth_motion.hpp"

namespace tarvoni::worker {

// How often a clip's faces are sampled for its crop path.
inline constexpr double kFaceSamplesPerSecond = 4;

// What every clip of a job is prepared with.
struct PreparationInputs {
  std::string ffmpeg;
  std::string source;
  int source_width = 0;  // as displayed
  int source_height = 0;
  double shortest = 0;                // a moment's edges move onto shot changes while it keeps this length
  bool follow_faces = false;          // sample the clip's faces (a detector can be loaded)
  bool even_loudness = false;         // measure the gain that evens the clip's loudness out
  std::size_t samplings_at_once = 1;  // face samplings side by side (SamplingTurns)
};

// How many face samplings run side by side on this machine's cores.
std::size_t samplings_at_once();

// The clips' face samplings, in the clips' order (a guessed clip's in the order of the
// guesses until the choice ranks it), each as soon as its clip's edges are known: the guessed
// clips' beside the search of the source's key frames. Up to `side_by_side` at a time, as the
// cores allow (a sampling keeps about two busy: its search, whose pictures OpenCV spreads over
// its pool, beside its decode); beyond that one waits for the turns before it. A clip ranked
// before every one being sampled starts at once beside them all the same: the faces may put
// first a clip guessed later, whose cut would otherwise wait for a sampling it does not need.
class SamplingTurns {
 public:
  explicit SamplingTurns(std::size_t side_by_side = 1) : side_by_side_(side_by_side) {}
  // Waits until no waiting rank is lower than `rank` (read again at each look: a guessed clip
  // takes its rank once chosen) and fewer than `side_by_side` sample, or only clips ranked after
  // it; or until `stop` says so: false then. Each turn taken is ended with end_turn.
  bool take_turn(const std::atomic<std::size_t>& rank, const std::function<bool()>& stop);
  void end_turn(const std::atomic<std::size_t>& rank);
  // Wakes the waiting: one of them may have been stopped.
  void wake();

 private:
  std::size_t side_by_side_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<const std::atomic<std::size_t>*> sampling_;
  std::vector<const std::atomic<std::size_t>*> waiting_;
};

struct PreparedClip {
  Moment moment;  // on the shot changes near its edges
  std::vector<FaceSample> samples;
  MouthMotion mouths;
  std::string audio_filter;  // empty when the loudness is left as it is
};

// One clip's preparation, started at construction. Each has its own tool runners (and face
// detector: a cascade is not safe to use from two threads at once), so it runs beside the job's
// own tools; a preparation dropped unfinished is stopped and waited for.
class ClipPreparation {
 public:
  // `rank`: the clip's place among the cuts (a guessed clip's, until it is chosen).
  ClipPreparation(const PreparationInputs& inputs, const Moment& moment, SamplingTurns& turns, std::size_t rank);
  ClipPreparation(const ClipPreparation&) = delete;
  ClipPreparation& operator=(const ClipPreparation&) = delete;
  ~ClipPreparation();
  // Whether this prepares `moment`: the same edges and stretches (what the preparation reads).
  bool prepares(const Moment& moment) const;
  void rank_as(std::size_t rank) { rank_ = rank; }
  // Waits for the preparation of `moment` (one it prepares); a cancel of `job` meanwhile stops it.
  Result<PreparedClip> take(const Moment& moment, const ToolRunner& job);
  // Whether it has ended (take returns at once).
  bool ended() const { return made_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

 private:
  struct Made {
    std::vector<double> shots_near_start;
    std::vector<double> shots_near_end;
    FacesAndMouths faces;
    std::string audio_filter;
  };
  Result<Made> make(PreparationInputs inputs);
  void cancel();

  Moment moment_;
  double shortest_ = 0;
  SamplingTurns& turns_;
  std::atomic<std::size_t> rank_;
  ToolRunner runner_;
  ToolRunner beside_runner_;  // the shots near the end beside those near the start, the loudness beside the faces
  std::future<Result<Made>> made_;
};

// The preparations of a job's clips, at most kClipsPreparedAhead running at a time: first for
// the moments guessed from the sound (guess), then for those chosen (choose), each taken when it
// is cut (take), which starts the next. A clip is cut as soon as it is prepared (next_ready),
// the first in the clips' order when several are.
class ClipPreparations {
 public:
  static constexpr std::size_t kClipsPreparedAhead = 3;

  explicit ClipPreparations(PreparationInputs inputs) : inputs_(std::move(inputs)), turns_(inputs_.samplings_at_once) {}
  void guess(const std::vector<Moment>& moments);
  // The chosen moments in the order of their cuts: the guessed preparations that serve one stay.
  void choose(const std::vector<Moment>& moments);
  // Waits for the preparation of the chosen moment `index`.
  Result<PreparedClip> take(std::size_t index, const ToolRunner& job);
  // The chosen moment to cut next, of those not yet taken: the first whose preparation has ended,
  // waiting for one to end (a cancel of `job` meanwhile ends the wait); none when all are taken.
  std::optional<std::size_t> next_ready(const ToolRunner& job) const;

 private:
  void start_ahead();

  PreparationInputs inputs_;
  SamplingTurns turns_;
  std::vector<std::unique_ptr<ClipPreparation>> guessed_;
  std::vector<Moment> chosen_;
  std::vector<std::unique_ptr<ClipPreparation>> prepared_;  // one slot a chosen moment
  std::vector<bool> taken_;                                 // one a chosen moment
};

}  // namespace tarvoni::worker
