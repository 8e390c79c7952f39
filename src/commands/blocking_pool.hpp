#pragma once
// The pool for blocking work (process runs, file and network work): one task per call. It grows a
// thread whenever a task arrives and no thread is idle, up to a limit, so a long run never keeps
// another call's work waiting; above the limit tasks queue. Dropping the pool finishes every
// queued task, then joins its threads.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tarvoni::commands {

class BlockingPool {
 public:
  explicit BlockingPool(std::size_t max_threads = 64);
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  void spawn(std::function<void()> task);

 private:
  void worker();

  std::size_t max_threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace tarvoni::commands
