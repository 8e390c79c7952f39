#pragma once
// Several face samplings fed from one decode whose pictures come sampling after sampling: each
// sampling is searched on one of a few threads, in its pictures' order, by a FaceSampler of its
// own (its state is the sampling's alone), so the faces found are those of one thread searching
// them all in turn. A thread takes the next sampling not yet taken as soon as it is free, so the
// decode runs ahead while the earlier samplings are searched; it waits once many of its pictures
// wait for their search.
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/result.hpp"
#include "worker/media/face_detection.hpp"

namespace tarvoni::worker {

// One detector a thread, of the same cascades: the first is the caller's, the others are loaded
// by the thread that first asks for its own and kept for later rounds.
class DetectorPerThread {
 public:
  DetectorPerThread(const FaceDetector& first, std::size_t threads) : first_(first), others_(threads - 1) {}
  std::size_t threads() const { return others_.size() + 1; }
  // Only thread `thread` asks for its own.
  Result<const FaceDetector*> of(std::size_t thread);

 private:
  const FaceDetector& first_;
  std::vector<std::optional<FaceDetector>> others_;
};

class ParallelFaceSampling {
 public:
  // `parts`: the samplings, in the order the decode gives their pictures; as many threads as
  // `detectors` has (at most one a part). `stop` is asked while the decode waits (a cancel).
  ParallelFaceSampling(std::vector<SamplingRequest> parts, DetectorPerThread& detectors, std::function<bool()> stop);
  ParallelFaceSampling(const ParallelFaceSampling&) = delete;
  ParallelFaceSampling& operator=(const ParallelFaceSampling&) = delete;
  // Stops the searches not finished and waits for the threads.
  ~ParallelFaceSampling();
  // Bytes of the decode's output that belong to part `part` (the parts' bytes come in order).
  void feed(std::size_t part, std::string_view bytes);
  // The decode has ended: waits for the searches and answers each part's samples; a thread's
  // failure is the whole's.
  Result<std::vector<std::vector<FaceSample>>> finish();

 private:
  struct Part {
    SamplingRequest request;
    std::string waiting;  // fed, not yet handed to the sampler
    std::vector<FaceSample> samples;
  };
  void search(std::size_t thread);
  bool taken_part_complete(std::size_t part) const;

  DetectorPerThread& detectors_;
  std::function<bool()> stop_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Part> parts_;
  std::size_t fed_part_ = 0;   // the part the decode is at: those before it are complete
  bool decoded_ = false;       // the decode has ended: every part is complete
  bool stopped_ = false;       // the searches are given up
  std::size_t next_part_ = 0;  // the next part a free thread takes
  std::size_t queued_ = 0;     // bytes fed and not yet searched
  std::size_t queue_limit_ = 0;
  std::optional<Error> error_;
  std::exception_ptr exception_;
  std::vector<std::jthread> threads_;
};

}  // namespace tarvoni::worker
