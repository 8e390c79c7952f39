#pragma once
// Counts the background threads of running jobs (readers, monitor), so that whoever owns what
// those threads use can wait until they have all ended. A thread holds a token for as long as it
// runs; the last copy of a token dropped marks that thread's share as done.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace tarvoni::processing {

class JobThreadTally : public std::enable_shared_from_this<JobThreadTally> {
 public:
  // A token for one more running share; share it with the threads that make up that share.
  std::shared_ptr<void> enter();
  // True once no token is held any more; false when the limit passed first.
  bool wait_idle(std::chrono::milliseconds limit);
  int running() const;

 private:
  void leave();
  mutable std::mutex mutex_;
  std::condition_variable idle_;
  int running_ = 0;
};

}  // namespace tarvoni::processing
