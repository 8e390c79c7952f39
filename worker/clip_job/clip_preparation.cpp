#include "worker/clip_job/clip_preparation.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include "worker/media/loudness_normalisation.hpp"

namespace tarvoni::worker {

namespace {

// A face sampling keeps about this many cores busy: its search (OpenCV spreads a picture's search
// over its pool: 1.7 s of CPU in 0.76 s for a 7-s clip searched alone) beside its decode.
constexpr unsigned kCoresPerSampling = 2;

// How often a wait for a preparation looks whether the job was cancelled meanwhile.
constexpr auto kCancelPoll = std::chrono::milliseconds(50);
// How often the wait for the next clip to cut looks whether a preparation has ended.
constexpr auto kReadyPoll = std::chrono::milliseconds(5);

bool same_stretches(const std::vector<KeptSpan>& a, const std::vector<KeptSpan>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const KeptSpan& x, const KeptSpan& y) { return x.start == y.start && x.end == y.end; });
}

}  // namespace

std::size_t samplings_at_once() { return std::max(1u, std::thread::hardware_concurrency() / kCoresPerSampling); }

bool SamplingTurns::take_turn(const std::atomic<std::size_t>& rank, const std::function<bool()>& stop) {
  std::unique_lock lock(mutex_);
  waiting_.push_back(&rank);
  const auto turn = [&] {
    return std::ranges::none_of(waiting_, [&](const std::atomic<std::size_t>* other) { return *other < rank; }) &&
           (sampling_.size() < side_by_side_ ||
            std::ranges::all_of(sampling_, [&](const std::atomic<std::size_t>* other) { return rank < *other; }));
  };
  bool stopped = false;
  while (!(stopped = stop()) && !turn()) changed_.wait_for(lock, kCancelPoll);
  std::erase(waiting_, &rank);
  if (stopped) {
    lock.unlock();
    changed_.notify_all();
    return false;
  }
  sampling_.push_back(&rank);
  return true;
}

void SamplingTurns::end_turn(const std::atomic<std::size_t>& rank) {
  {
    const std::lock_guard lock(mutex_);
    std::erase(sampling_, &rank);
  }
  changed_.notify_all();
}

void SamplingTurns::wake() { changed_.notify_all(); }

ClipPreparation::ClipPreparation(const PreparationInputs& inputs, const Moment& moment, SamplingTurns& turns,
                                 std::size_t rank)
    : moment_(moment), shortest_(inputs.shortest), turns_(turns), rank_(rank) {
  made_ = std::async(std::launch::async, [this, inputs] { return make(inputs); });
}

ClipPreparation::~ClipPreparation() {
  if (made_.valid()) {
    cancel();
    made_.wait();
  }
}

void ClipPreparation::cancel() {
  runner_.cancel();
  beside_runner_.cancel();
  turns_.wake();
}

bool ClipPreparation::prepares(const Moment& moment) const {
  return moment.start == moment_.start && moment.end == moment_.end && same_stretches(moment.kept, moment_.kept);
}

Result<ClipPreparation::Made> ClipPreparation::make(PreparationInputs inputs) {
  Made made;
  // The preparation's own detector is read beside the shot searches (its two cascades take a
  // twentieth of a second or more), not on the way to the sampling.
  std::future<Result<FaceDetector>> loading;
  if (inputs.follow_faces) loading = std::async(std::launch::async, load_face_detector);
  {
    Result<std::vector<double>> near_end = std::vector<double>();
    auto near_end_search = std::async(
        std::launch::async, [&] { near_end = shots_near_end(beside_runner_, inputs.ffmpeg, inputs.source, moment_); });
    auto near_start = shots_near_start(runner_, inputs.ffmpeg, inputs.source, moment_);
    if (!near_start) beside_runner_.cancel();
    near_end_search.get();
    if (!near_start) return fail(near_start.error());
    if (!near_end) return fail(near_end.error());
    made.shots_near_start = std::move(*near_start);
    made.shots_near_end = std::move(*near_end);
  }
  const Moment moved = on_shot_edges(moment_, made.shots_near_start, made.shots_near_end, shortest_);
  const double duration = moved.end - moved.start;
  // The stretches the clip keeps, in seconds from its start (none when it keeps the whole range):
  // the loudness is measured on the sound the clip keeps.
  const std::vector<KeptSpan> kept_in_read = kept_from(moved.kept, moved.start);
  std::future<Result<std::optional<std::string>>> loudness;
  if (inputs.even_loudness)
    loudness = std::async(std::launch::async, [&] {
      return even_loudness_filter(beside_runner_, inputs.ffmpeg, inputs.source, moved.start, duration, kept_in_read);
    });
  if (inputs.follow_faces) {
    auto faces = [&]() -> Result<FacesAndMouths> {
      if (!turns_.take_turn(rank_, [this] { return runner_.cancelled(); })) return fail(std::string(kToolCancelled));
      struct TurnEnd {
        SamplingTurns& turns;
        const std::atomic<std::size_t>& rank;
        ~TurnEnd() { turns.end_turn(rank); }
      } turn_end{turns_, rank_};
      const FaceDetector detector = TRY(loading.get());
      SamplingRequest request;
      request.source = inputs.source;
      request.source_width = inputs.source_width;
      request.source_height = inputs.source_height;
      request.start = moved.start;
      request.duration = duration;
      request.per_second = kFaceSamplesPerSecond;
      return sample_faces_and_mouths(runner_, inputs.ffmpeg, detector, request);
    }();
    if (!faces) {
      if (loudness.valid()) {
        beside_runner_.cancel();
        loudness.wait();
      }
      return fail(faces.error());
    }
    made.faces = std::move(*faces);
  }
  if (loudness.valid()) made.audio_filter = TRY(loudness.get()).value_or("");
  return made;
}

Result<PreparedClip> ClipPreparation::take(const Moment& moment, const ToolRunner& job) {
  while (made_.wait_for(kCancelPoll) != std::future_status::ready)
    if (job.cancelled()) cancel();
  Made made = TRY(made_.get());
  PreparedClip clip;
  clip.moment = on_shot_edges(moment, made.shots_near_start, made.shots_near_end, shortest_);
  clip.samples = std::move(made.faces.samples);
  clip.mouths = std::move(made.faces.mouths);
  clip.audio_filter = std::move(made.audio_filter);
  return clip;
}

void ClipPreparations::guess(const std::vector<Moment>& moments) {
  for (std::size_t i = 0; i < moments.size() && guessed_.size() < kClipsPreparedAhead; ++i)
    guessed_.push_back(std::make_unique<ClipPreparation>(inputs_, moments[i], turns_, i));
}

void ClipPreparations::choose(const std::vector<Moment>& moments) {
  chosen_ = moments;
  prepared_.clear();
  prepared_.resize(chosen_.size());
  taken_.assign(chosen_.size(), false);
  for (auto& guessed : guessed_)
    for (std::size_t i = 0; i < chosen_.size(); ++i)
      if (!prepared_[i] && guessed->prepares(chosen_[i])) {
        guessed->rank_as(i);
        prepared_[i] = std::move(guessed);
        break;
      }
  guessed_.clear();  // those that serve no chosen moment stop
  start_ahead();
}

void ClipPreparations::start_ahead() {
  std::size_t running = 0;
  for (std::size_t i = 0; i < prepared_.size(); ++i) running += prepared_[i] != nullptr;
  for (std::size_t i = 0; i < prepared_.size() && running < kClipsPreparedAhead; ++i)
    if (!taken_[i] && !prepared_[i]) {
      prepared_[i] = std::make_unique<ClipPreparation>(inputs_, chosen_[i], turns_, i);
      ++running;
    }
}

Result<PreparedClip> ClipPreparations::take(std::size_t index, const ToolRunner& job) {
  if (index >= prepared_.size()) return fail("Internal worker error: no clip " + std::to_string(index + 1) + ".");
  std::unique_ptr<ClipPreparation> preparation = std::move(prepared_[index]);
  if (!preparation) preparation = std::make_unique<ClipPreparation>(inputs_, chosen_[index], turns_, index);
  Result<PreparedClip> clip = preparation->take(chosen_[index], job);
  preparation.reset();
  taken_[index] = true;
  start_ahead();
  return clip;
}

std::optional<std::size_t> ClipPreparations::next_ready(const ToolRunner& job) const {
  for (;;) {
    std::optional<std::size_t> first;  // not taken, in the clips' order
    for (std::size_t i = 0; i < chosen_.size(); ++i) {
      if (taken_[i]) continue;
      if (!first) first = i;
      if (prepared_[i] && prepared_[i]->ended()) return i;
    }
    // With none running, the first is prepared when it is taken; a cancel is seen by its take.
    if (!first || !prepared_[*first] || job.cancelled()) return first;
    std::this_thread::sleep_for(kReadyPoll);
  }
}

}  // namespace tarvoni::worker
