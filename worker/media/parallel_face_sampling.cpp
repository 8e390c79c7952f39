/*
 * Runs the face search beside the decode. feed() appends bytes to the waiting text of their part,
 * and each thread in search() claims parts in order, drains that text into a FaceSampler and
 * stores the samples back in the part. One mutex guards the queue, the counters and the failure,
 * and one condition variable wakes both sides. finish() must come after the last feed(), since it
 * declares all parts complete and joins the threads before reading what they left.
 */
#include "worker/media/parallel_face_sampling.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

namespace tarvoni::worker {

namespace {

// How many pictures the decode may give ahead of their search before it waits.
constexpr std::size_t kQueuedPictures = 64;
// How often a waiting decode asks whether it is stopped.
constexpr auto kStopPoll = std::chrono::milliseconds(50);

}  // namespace

Result<const FaceDetector*> DetectorPerThread::of(std::size_t thread) {
  // Thread 1 uses the first slot of others_, thread 2 the second, and so on; no two threads share
  // a slot, so none is locked.
  if (thread == 0) return &first_;
  std::optional<FaceDetector>& own = others_.at(thread - 1);
  if (!own) own.emplace(TRY(first_.again()));
  return &*own;
}

ParallelFaceSampling::ParallelFaceSampling(std::vector<SamplingRequest> parts, DetectorPerThread& detectors,
                                           std::function<bool()> stop)
    : detectors_(detectors), stop_(std::move(stop)) {
  for (SamplingRequest& request : parts) parts_.push_back({std::move(request), {}, {}});
  if (!parts_.empty()) {
    const auto [width, height] = sampling_size(parts_[0].request.source_width, parts_[0].request.source_height);
    // Counted in bytes, one a pixel: a 160 by 90 size gives 64 * 14400 = 921600. The floor of 1
    // matters, as a limit of 0 would hold feed() back even with an empty queue.
    queue_limit_ = kQueuedPictures * static_cast<std::size_t>(std::max(1, width * height));
  }
  // Started last, because search() reads parts_ at once.
  const std::size_t threads = std::min(detectors_.threads(), parts_.size());
  for (std::size_t thread = 0; thread < threads; ++thread) threads_.emplace_back([this, thread] { search(thread); });
}

ParallelFaceSampling::~ParallelFaceSampling() {
  {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  // The threads sleep on changed_, so they must be woken before clear() joins them.
  changed_.notify_all();
  threads_.clear();
}

// Called with mutex_ held.
bool ParallelFaceSampling::taken_part_complete(std::size_t part) const { return decoded_ || fed_part_ > part; }

void ParallelFaceSampling::feed(std::size_t part, std::string_view bytes) {
  std::unique_lock lock(mutex_);
  // Bytes of a later part prove the earlier ones complete, which lets a thread waiting for more of
  // them finish.
  if (part > fed_part_) {
    fed_part_ = part;
    changed_.notify_all();
  }
  // Tested before the append, so the queue may pass the limit by one feed.
  while (!stopped_ && queued_ >= queue_limit_) {
    if (stop_ && stop_()) {
      stopped_ = true;
      changed_.notify_all();
      return;
    }
    // Nothing signals changed_ when stop_ turns true, hence the timed wait.
    changed_.wait_for(lock, kStopPoll);
  }
  if (stopped_) return;
  parts_[part].waiting.append(bytes);
  queued_ += bytes.size();
  changed_.notify_all();
}

void ParallelFaceSampling::search(std::size_t thread) {
  const auto give_up = [this](std::optional<Error> error, std::exception_ptr exception) {
    {
      const std::lock_guard lock(mutex_);
      // The first failure is kept; later ones only find the search already stopped.
      if (!error_ && !exception_) {
        error_ = std::move(error);
        exception_ = std::move(exception);
      }
      stopped_ = true;
    }
    changed_.notify_all();
  };
  try {
    const auto detector = detectors_.of(thread);
    if (!detector) return give_up(detector.error(), nullptr);
    for (;;) {
      std::size_t part = 0;
      {
        const std::lock_guard lock(mutex_);
        if (stopped_ || next_part_ >= parts_.size()) return;
        part = next_part_++;
      }
      FaceSampler sampler(**detector, parts_[part].request);
      for (bool complete = false; !complete;) {
        std::string bytes;
        {
          std::unique_lock lock(mutex_);
          changed_.wait(lock, [&] { return stopped_ || !parts_[part].waiting.empty() || taken_part_complete(part); });
          if (stopped_) return;
          bytes.swap(parts_[part].waiting);
          // Read under the same lock as the swap: if the part is complete here, the bytes just
          // taken are its last.
          complete = taken_part_complete(part);
        }
        if (bytes.empty()) continue;
        sampler.feed(bytes);
        {
          const std::lock_guard lock(mutex_);
          // Subtracted after the search, so bytes being searched still count against the limit.
          queued_ -= bytes.size();
        }
        changed_.notify_all();
      }
      std::vector<FaceSample> samples = sampler.take();
      const std::lock_guard lock(mutex_);
      parts_[part].samples = std::move(samples);
    }
  } catch (...) {
    give_up(std::nullopt, std::current_exception());
  }
}

Result<std::vector<std::vector<FaceSample>>> ParallelFaceSampling::finish() {
  {
    const std::lock_guard lock(mutex_);
    decoded_ = true;
  }
  changed_.notify_all();
  // After the join no thread is left to write, so the fields below are read without the lock.
  threads_.clear();  // each ends once the parts are searched
  if (exception_) std::rethrow_exception(exception_);
  if (error_) return fail(*error_);
  if (stopped_) return fail(std::string(kToolCancelled));
  std::vector<std::vector<FaceSample>> samples;
  for (Part& part : parts_) samples.push_back(std::move(part.samples));
  return samples;
}

}  // namespace tarvoni::worker
