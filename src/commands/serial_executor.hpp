#pragma once
// One thread that runs tasks one at a time, in the order they were posted. Posting never waits.
// Dropping the executor runs what is still queued, then joins the thread.
//
// After running a task the thread stays awake a short while (`linger`) looking for the next one
// before it sleeps: calls often come one right after another (a page that awaits each answer
// before its next call), and a thread still awake takes the next task at once, where a sleeping
// one must first be woken and then starts on cold caches. It lingers only right after a task, and
// stops as soon as it finds it was taken off its core (a busy machine): with nothing posted it
// sleeps until a post wakes it, and a post wakes it only when it sleeps.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tarvoni::commands {

class SerialExecutor {
 public:
  // Long enough to cover the turn of a caller on the main loop between an answer and its next
  // call; short enough to be nothing beside a command.
  static constexpr std::chrono::microseconds kDefaultLinger{200};

  explicit SerialExecutor(std::chrono::microseconds linger = kDefaultLinger);
  ~SerialExecutor();
  SerialExecutor(const SerialExecutor&) = delete;
  SerialExecutor& operator=(const SerialExecutor&) = delete;

  void post(std::function<void()> task);

 private:
  void run();
  // Returns when a task is queued, the executor stops, or the linger time has passed.
  void linger() const;

  const std::chrono::microseconds linger_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  bool sleeping_ = false;  // the thread waits on `wake_`: a post must wake it
  // A task is queued or the executor stops; read without the lock while the thread lingers.
  std::atomic<bool> work_waiting_{false};
  std::thread thread_;
};

}  // namespace tarvoni::commands
