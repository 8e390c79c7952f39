// When the dispatcher wakes: never with nothing queued, at the tick while something runs or waits
// for room, at a retry's own deadline; and how it ends: at the queue's stop while asleep, when the
// state goes, and with the worker of an item it was just starting. Its clock reads count its ticks.
#include <thread>

#include "hook_queue/dispatcher.hpp"
#include "hook_queue_fixture.hpp"
#include "platform/process.hpp"
#include "support/slowness.hpp"

namespace tarvoni::hook_queue::test {
namespace {

class DispatcherWaitTest : public HookQueueBench {
 protected:
  void SetUp() override {
    HookQueueBench::SetUp();
    arm_script([](testing::FakeWorkerScenario& s) { s.wait_line_or_exit_at_eof(0); });
    host->set_clock([this] {
      ++clock_reads;
      return clock_ms.load();
    });
  }

  // Starts the dispatcher on an empty queue and waits for its first tick (the first budget view).
  void start_dispatcher() {
    restore();
    ASSERT_TRUE(testing::eventually([&] {
      for (const auto& event : queue_events())
        if (event.value("type", "") == "control") return true;
      return false;
    }));
  }

  // The same, until the first tick is over (its retention and its next wait read the clock after
  // the budget view went out).
  void start_idle() {
    start_dispatcher();
    ASSERT_TRUE(testing::eventually([&] { return reads_during(50ms) == 0; }));
  }

  // Clock reads while `span` passes: each tick reads the clock at least once.
  std::uint64_t reads_during(std::chrono::milliseconds span) {
    const std::uint64_t before = clock_reads.load();
    std::this_thread::sleep_for(span);
    return clock_reads.load() - before;
  }

  void add_item(HookQueueItem added) {
    state->queue.lock_even_if_broken()->items.push_back(std::move(added));
    wake_hook_dispatcher(*state);
  }

  std::atomic<std::uint64_t> clock_reads{0};
};

TEST_F(DispatcherWaitTest, AnEmptyQueueIsNotTickedAndAnItemAddedLaterStillStarts) {
  start_idle();
  EXPECT_EQ(reads_during(400ms), 0u);  // 20 ticks of 20 ms before
  add_item(make_item("late", HookStatus::Queued, candidate().string()));
  EXPECT_TRUE(wait_status("late", HookStatus::Downloading));
}

TEST_F(DispatcherWaitTest, ARetryWaitsForItsDeadlineAndStartsAtIt) {
  start_idle();
  HookQueueItem retry = make_item("retry", HookStatus::Queued, candidate().string());
  retry.not_before_ms = clock_ms.load() + 300;
  add_item(retry);
  // The clock stands still: the deadline is 300 ms away at every look, so the dispatcher looks at
  // most a few times (it looked every 20 ms before).
  EXPECT_LT(reads_during(600ms), 10u);
  EXPECT_EQ(item("retry").status, HookStatus::Queued);
  // Nothing wakes it now: the deadline it computed brings it back.
  clock_ms += 300;
  EXPECT_TRUE(wait_status("retry", HookStatus::Downloading));
}

TEST_F(DispatcherWaitTest, TheWaitFollowsTheQueue) {
  const std::uint64_t now = clock_ms.load();
  const auto steady_now = std::chrono::steady_clock::now();
  const auto tick = host->timing().tick;
  const auto queued = [&](std::optional<std::uint64_t> not_before, bool cancel = false) {
    HookQueueItem it = make_item("q", HookStatus::Queued);
    it.not_before_ms = not_before;
    it.cancel_requested = cancel;
    return it;
  };
  struct Case {
    const char* name;
    std::vector<HookQueueItem> items;
    bool paused;
    std::optional<std::chrono::steady_clock::time_point> last_retention;
    std::optional<std::chrono::milliseconds> want;
  };
  const std::vector<Case> cases{
      {"nothing at all", {}, false, std::nullopt, std::nullopt},
      {"only finished items",
       {make_item("r", HookStatus::Ready), make_item("f", HookStatus::Failed)},
       false,
       std::nullopt,
       std::nullopt},
      {"a running item", {make_item("run", HookStatus::Rendering)}, false, std::nullopt, tick},
      {"a running item while paused", {make_item("run", HookStatus::Cutting)}, true, std::nullopt, tick},
      {"a due item waiting for room", {queued(std::nullopt)}, false, std::nullopt, tick},
      {"a due item while paused", {queued(std::nullopt)}, true, std::nullopt, std::nullopt},
      {"a cancelled queued item", {queued(std::nullopt, true)}, false, std::nullopt, std::nullopt},
      {"a retry in 2.5 s", {queued(now + 2500)}, false, std::nullopt, 2500ms},
      {"the earlier of two retries", {queued(now + 9000), queued(now + 700)}, false, std::nullopt, 700ms},
      {"a retry next week", {queued(now + 604'800'000)}, false, std::nullopt, kLongestDeadlineWait},
      {"the next retention", {}, false, steady_now - 3600s, 18'000'000ms},
      {"a retry before the retention", {queued(now + 800)}, false, steady_now, 800ms},
  };
  for (const Case& c : cases) {
    QueueData data;
    data.items = c.items;
    data.paused = c.paused;
    DispatcherMemory memory;
    memory.last_retention = c.last_retention;
    EXPECT_EQ(next_dispatcher_wait(*host, data, memory, steady_now), c.want) << c.name;
  }
}

TEST_F(DispatcherWaitTest, TheStopEndsASleepingDispatcherAtOnce) {
  start_idle();
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(stop_hook_queue(*state, 10s));
  EXPECT_LT(std::chrono::steady_clock::now() - started, tarvoni::testing::scaled(1s));
  EXPECT_EQ(threads->running(), 0);
  // Nothing starts after the stop, wake-ups or not.
  add_item(make_item("after", HookStatus::Queued, candidate().string()));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(item("after").status, HookStatus::Queued);
}

TEST_F(DispatcherWaitTest, ASleepingDispatcherEndsWhenTheStateGoes) {
  start_idle();
  state.reset();
  EXPECT_TRUE(threads->wait_idle(tarvoni::testing::scaled(2s)));
}

// The stop right after the dispatcher marked an item started, while it may still be starting the
// item's thread (a test that waits for "downloading" ends just then): the worker is still ended and
// every thread waited for, and the item is left for the next start, not failed.
class QueueStopRightAfterAStart : public DispatcherWaitTest, public ::testing::WithParamInterface<int> {};

TEST_P(QueueStopRightAfterAStart, EndsTheWorkerAndEveryThread) {
  start_dispatcher();
  add_item(make_item("late", HookStatus::Queued, candidate().string()));
  ASSERT_TRUE(wait_status("late", HookStatus::Downloading));
  EXPECT_TRUE(stop_hook_queue(*state, tarvoni::testing::scaled(5s)));
  EXPECT_EQ(item("late").status, HookStatus::Downloading);
  state.reset();
  host.reset();
  EXPECT_TRUE(threads->wait_idle(tarvoni::testing::scaled(5s)));
  EXPECT_TRUE(platform::marked_job_processes(0).empty());
}

INSTANTIATE_TEST_SUITE_P(ManyTimes, QueueStopRightAfterAStart, ::testing::Range(0, 8));

}  // namespace
}  // namespace tarvoni::hook_queue::test
