#include "commands/serial_executor.hpp"

#include <immintrin.h>

namespace tarvoni::commands {

SerialExecutor::SerialExecutor(std::chrono::microseconds linger) : linger_(linger), thread_([this] { run(); }) {}

SerialExecutor::~SerialExecutor() {
  bool asleep = false;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    work_waiting_.store(true, std::memory_order_release);
    asleep = sleeping_;
  }
  if (asleep) wake_.notify_one();
  thread_.join();
}

void SerialExecutor::post(std::function<void()> task) {
  bool asleep = false;
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    work_waiting_.store(true, std::memory_order_release);
    asleep = sleeping_;
  }
  // Woken outside the lock, so the thread does not wake only to wait for it.
  if (asleep) wake_.notify_one();
}

void SerialExecutor::run() {
  for (;;) {
    {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        if (!stopping_ && tasks_.empty()) {
          sleeping_ = true;
          wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
          sleeping_ = false;
        }
        if (tasks_.empty()) return;  // stopping, and everything queued has run
        task = std::move(tasks_.front());
        tasks_.pop_front();
        work_waiting_.store(stopping_ || !tasks_.empty(), std::memory_order_relaxed);
      }
      task();
    }  // the task and what it holds (a call's reply) are released before lingering
    linger();
  }
}

void SerialExecutor::linger() const {
  if (linger_.count() <= 0) return;
  using Clock = std::chrono::steady_clock;
  // A gap this long between two looks at the clock means the thread was taken off its core: the
  // machine is busy, and a thread that sleeps gives the core back instead of spinning on it.
  constexpr auto kTakenOff = std::chrono::microseconds(50);
  auto looked = Clock::now();
  const auto until = looked + linger_;
  for (unsigned turn = 1;; ++turn) {
    if (work_waiting_.load(std::memory_order_acquire)) return;
    if (turn % 32 == 0) {
      const auto now = Clock::now();
      if (now >= until || now - looked > kTakenOff) return;
      looked = now;
      // A thread waiting for this core (on a busy machine) takes it now.
      std::this_thread::yield();
    }
    _mm_pause();
  }
}

}  // namespace tarvoni::commands
