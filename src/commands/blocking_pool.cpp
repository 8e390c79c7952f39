/*
 * Runs queued tasks on threads started as needed; one mutex guards the queue, the idle count and
 * the stop flag.
 */
#include "commands/blocking_pool.hpp"

namespace tarvoni::commands {

BlockingPool::BlockingPool(std::size_t max_threads) : max_threads_(max_threads == 0 ? 1 : max_threads) {}

BlockingPool::~BlockingPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void BlockingPool::spawn(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
  // Idle threads each take one queued task; start another thread for the rest.
  if (idle_ < tasks_.size() && threads_.size() < max_threads_) {
    // With one idle thread, a second task queued before it wakes gives 1 < 2 and starts another
    // thread.
    threads_.emplace_back([this] { worker(); });
  } else {
    wake_.notify_one();
  }
}

void BlockingPool::worker() {
  std::unique_lock lock(mutex_);
  for (;;) {
    while (tasks_.empty() && !stopping_) {
      ++idle_;
      wake_.wait(lock);
      --idle_;
    }
    if (tasks_.empty()) return;
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    // Released while the task runs, so spawn and the other workers are not held up.
    lock.unlock();
    task();
    lock.lock();
  }
}

}  // namespace tarvoni::commands
