// The serial executor: order and wake-ups across its linger after a task, its stop while it
// lingers, and its sleep when nothing is queued.
#include "commands/serial_executor.hpp"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/slowness.hpp"

namespace tarvoni::commands {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using tarvoni::testing::scaled;

// Runs on the executor and waits there for its end.
void run_and_wait(SerialExecutor& executor, std::function<void()> task) {
  std::promise<void> ran;
  executor.post([&] {
    task();
    ran.set_value();
  });
  ASSERT_EQ(ran.get_future().wait_for(scaled(5s)), std::future_status::ready);
}

TEST(SerialExecutor, BurstsFromSeveralThreadsRunInEachPostersOrder) {
  constexpr int kPosters = 4;
  constexpr int kTasks = 5000;
  std::vector<std::vector<int>> seen(kPosters);  // touched by the executor's thread only
  std::atomic<int> done{0};
  std::promise<void> all_done;
  {
    SerialExecutor executor;
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p)
      posters.emplace_back([&, p] {
        for (int i = 0; i < kTasks; ++i) {
          executor.post([&, p, i] {
            seen[p].push_back(i);
            if (++done == kPosters * kTasks) all_done.set_value();
          });
          // Now and then a pause longer than the linger, so the thread also sleeps between posts.
          if (i % 500 == 499) std::this_thread::sleep_for(1ms);
        }
      });
    for (auto& poster : posters) poster.join();
    ASSERT_EQ(all_done.get_future().wait_for(scaled(10s)), std::future_status::ready);
  }
  for (int p = 0; p < kPosters; ++p) {
    ASSERT_EQ(seen[p].size(), static_cast<std::size_t>(kTasks));
    for (int i = 0; i < kTasks; ++i) ASSERT_EQ(seen[p][i], i) << "poster " << p;
  }
}

TEST(SerialExecutor, APostAroundTheEndOfTheLingerIsNeverLost) {
  // Posts at gaps on both sides of the linger's end, where the thread goes from looking for work
  // to sleeping: each must run.
  constexpr auto kLinger = 50us;
  SerialExecutor executor(kLinger);
  for (int round = 0; round < 10000; ++round) {
    std::promise<void> ran;
    executor.post([&] { ran.set_value(); });
    ASSERT_EQ(ran.get_future().wait_for(scaled(2s)), std::future_status::ready) << "round " << round;
    const auto gap = std::chrono::microseconds(30 + round % 50);
    const auto until = Clock::now() + gap;
    while (Clock::now() < until) {
    }
  }
}

TEST(SerialExecutor, DroppingItWhileItLingersRunsWhatIsQueuedAndDoesNotWaitOutTheLinger) {
  std::vector<int> ran;
  Clock::duration dropping{};
  {
    auto executor = std::make_unique<SerialExecutor>(std::chrono::microseconds(60s));
    run_and_wait(*executor, [&] { ran.push_back(0); });  // now it lingers
    const auto start = Clock::now();
    executor.reset();
    dropping = Clock::now() - start;
  }
  EXPECT_LT(dropping, scaled(2s));
  EXPECT_EQ(ran, std::vector<int>{0});

  auto executor = std::make_unique<SerialExecutor>(std::chrono::microseconds(60s));
  std::promise<void> release;
  auto released = release.get_future().share();
  executor->post([&, released] {
    released.wait();
    ran.push_back(1);
  });
  for (int n = 2; n <= 4; ++n) executor->post([&, n] { ran.push_back(n); });
  std::thread dropper([&] { executor.reset(); });
  release.set_value();
  dropper.join();
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
}

// Time on a core (ns) and context switches of one thread of this process.
struct ThreadUse {
  long long cpu_ns = 0;
  long long switches = 0;
};

ThreadUse thread_use(long tid) {
  ThreadUse use;
  const std::string task = "/proc/self/task/" + std::to_string(tid);
  std::ifstream(task + "/schedstat") >> use.cpu_ns;
  std::ifstream status(task + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.find("ctxt_switches:") != std::string::npos) use.switches += std::stoll(line.substr(line.find(':') + 1));
  return use;
}

TEST(SerialExecutor, SleepsWhenNothingIsQueued) {
  SerialExecutor executor;
  long tid = 0;
  run_and_wait(executor, [&] { tid = static_cast<long>(::syscall(SYS_gettid)); });
  std::this_thread::sleep_for(50ms);  // far past the linger
  const ThreadUse before = thread_use(tid);
  std::this_thread::sleep_for(300ms);
  const ThreadUse after = thread_use(tid);
  EXPECT_EQ(after.switches, before.switches) << "the idle executor woke";
  EXPECT_LT(after.cpu_ns - before.cpu_ns, 5'000'000) << "the idle executor ran";
}

}  // namespace
}  // namespace tarvoni::commands
