#include "worker/clip_job/clip_preparation.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "support/slowness.hpp"

namespace tarvoni::testing {
namespace {

using namespace tarvoni::worker;
using namespace std::chrono_literals;

// Sampling turns whose waits all end with the test: a turn not taken in time ends every wait, so
// the test's threads can be waited for.
struct Turns {
  explicit Turns(std::size_t side_by_side = 1) : turns(side_by_side) {}
  bool ready(std::future<bool>& turn) {
    if (turn.wait_for(scaled(5s)) == std::future_status::ready) return true;
    ending = true;
    turns.wake();
    return false;
  }
  SamplingTurns turns;
  std::atomic<bool> ending{false};
  const std::function<bool()> never = [this] { return ending.load(); };
};

// The face samplings take turns in the order of the cuts, one at a time, but a clip ranked before
// every one being sampled starts beside them: the choice put first a clip guessed later, after the
// first guessed clip's sampling had started. A turn waited for ends when its wait is stopped.
TEST(SamplingTurns, OneAtATimeInRankOrderButAClipRankedBeforeEveryOneSampledStartsAtOnce) {
  Turns waits;
  SamplingTurns& turns = waits.turns;
  const auto& never = waits.never;
  const auto ready = [&](std::future<bool>& turn) { return waits.ready(turn); };
  std::atomic<std::size_t> guessed_first{0}, guessed_second{1}, third{2};
  ASSERT_TRUE(turns.take_turn(guessed_first, never));
  // The choice: the second guess first, the first guess second.
  guessed_first = 1;
  guessed_second = 0;
  auto chosen_first = std::async(std::launch::async, [&] { return turns.take_turn(guessed_second, never); });
  ASSERT_TRUE(ready(chosen_first)) << "the clip chosen first waited for a later clip's sampling";
  EXPECT_TRUE(chosen_first.get());

  std::atomic<bool> third_sampling{false};
  auto later = std::async(std::launch::async, [&] {
    const bool turn = turns.take_turn(third, never);
    third_sampling = true;
    return turn;
  });
  turns.end_turn(guessed_second);
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(third_sampling) << "the third clip was sampled beside the second";
  turns.end_turn(guessed_first);
  ASSERT_TRUE(ready(later)) << "the third clip never took its turn";
  EXPECT_TRUE(later.get());

  std::atomic<std::size_t> fourth{3};
  std::atomic<bool> stopped{false};
  auto waiting =
      std::async(std::launch::async, [&] { return turns.take_turn(fourth, [&] { return stopped || waits.ending; }); });
  std::this_thread::sleep_for(100ms);
  stopped = true;
  turns.wake();
  ASSERT_TRUE(ready(waiting)) << "a stopped wait went on";
  EXPECT_FALSE(waiting.get());
  turns.end_turn(third);
}

// Where the cores allow two samplings at a time, the second clip is sampled beside the first; the
// third waits for one of them to end, unless the choice ranks it before both.
TEST(SamplingTurns, SideBySideUpToTheBoundThenInRankOrder) {
  Turns waits(2);
  SamplingTurns& turns = waits.turns;
  const auto& never = waits.never;
  const auto ready = [&](std::future<bool>& turn) { return waits.ready(turn); };
  std::atomic<std::size_t> first{0}, second{1}, third{2}, fourth{3};
  ASSERT_TRUE(turns.take_turn(first, never));
  auto beside = std::async(std::launch::async, [&] { return turns.take_turn(second, never); });
  ASSERT_TRUE(ready(beside)) << "the second clip waited although the cores allow two samplings";
  EXPECT_TRUE(beside.get());

  std::atomic<bool> third_sampling{false};
  auto later = std::async(std::launch::async, [&] {
    const bool turn = turns.take_turn(third, never);
    third_sampling = true;
    return turn;
  });
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(third_sampling) << "a third sampling ran beside two";
  // The choice puts the fourth guess first: it starts beside the two.
  fourth = 0;
  first = 3;
  auto chosen_first = std::async(std::launch::async, [&] { return turns.take_turn(fourth, never); });
  ASSERT_TRUE(ready(chosen_first)) << "the clip chosen first waited for later clips' samplings";
  EXPECT_TRUE(chosen_first.get());
  EXPECT_FALSE(third_sampling);
  turns.end_turn(fourth);
  turns.end_turn(second);
  ASSERT_TRUE(ready(later)) << "the third clip never took its turn";
  EXPECT_TRUE(later.get());
  turns.end_turn(third);
  turns.end_turn(first);
}

}  // namespace
}  // namespace tarvoni::testing
