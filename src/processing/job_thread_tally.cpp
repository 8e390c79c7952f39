/*
 * Counts shares of work by tokens whose deleter lowers the count, waking wait_idle at zero.
 */
#include "processing/job_thread_tally.hpp"

namespace tarvoni::processing {

std::shared_ptr<void> JobThreadTally::enter() {
  {
    std::lock_guard lock(mutex_);
    ++running_;
  }
  auto self = shared_from_this();
  // The deleter runs although the pointer is null, so a token tests false; self keeps the tally
  // alive until then.
  return std::shared_ptr<void>(nullptr, [self](void*) { self->leave(); });
}

void JobThreadTally::leave() {
  std::lock_guard lock(mutex_);
  if (--running_ == 0) idle_.notify_all();
}

bool JobThreadTally::wait_idle(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, limit, [this] { return running_ == 0; });
}

int JobThreadTally::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

}  // namespace tarvoni::processing
