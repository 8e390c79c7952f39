#include "shell/page_restarts.hpp"

#include <gtest/gtest.h>

#include "support/recorded_output.hpp"

using tarvoni::shell::PageRestarts;
using namespace std::chrono_literals;

namespace {

TEST(PageRestarts, AFirstEndReloadsAtOnceAndEndsInARowWaitLongerEachTime) {
  PageRestarts restarts;
  const auto start = PageRestarts::Clock::time_point{} + 1000s;
  const std::pair<std::chrono::seconds, std::chrono::milliseconds> ends[] = {
      {0s, 0ms},       // the first end
      {5s, 1000ms},    // the second within a minute
      {10s, 2000ms},   //
      {15s, 4000ms},   //
      {200s, 0ms},     // a minute after the last ones: a first end again
      {201s, 1000ms},  //
  };
  for (const auto& [at, wait] : ends) EXPECT_EQ(restarts.ended(start + at, "crashed"), wait) << at.count();

  // Ends without pause never wait more than the longest wait.
  std::chrono::milliseconds last{};
  for (int i = 0; i < 40; ++i) last = restarts.ended(start + 202s + std::chrono::milliseconds(i), "crashed");
  EXPECT_EQ(last, PageRestarts::kLongestWait);
}

TEST(PageRestarts, TheNewPageIsToldOnceAndOfTheLastEnd) {
  PageRestarts restarts;
  EXPECT_EQ(restarts.take_untold(), std::nullopt);
  const auto now = PageRestarts::Clock::now();
  restarts.ended(now, "crashed");
  restarts.ended(now + 1s, "memory");  // ended again before its page was told
  EXPECT_EQ(restarts.take_untold(), "memory");
  EXPECT_EQ(restarts.take_untold(), std::nullopt);
}

// What a page loaded again after a crash hears (recorded for the page walk's stand-in host).
TEST(PageRestarts, TheEventOfACrashNamesItsReason) {
  PageRestarts restarts;
  restarts.ended(PageRestarts::Clock::now(), "crashed");
  const auto told = restarts.take_untold();
  ASSERT_TRUE(told);
  const auto payload = tarvoni::shell::page_restarted_payload(*told);
  EXPECT_EQ(payload, (tarvoni::Json{{"reason", "crashed"}}));
  tarvoni::testing::expect_recorded_value(payload, "page_restarted_after_crash");
}

}  // namespace
