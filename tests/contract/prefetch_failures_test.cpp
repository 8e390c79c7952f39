/*
 * The table of prefetch failures is checked from two sides: against its enum, and against failures
 * the worker really produced.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "contract/prefetch_failures.hpp"
#include "support/recorded_output.hpp"

namespace tarvoni::contract {
namespace {

TEST(PrefetchFailures, EveryKindHasOneRowAndItsOwnCode) {
  std::set<std::string_view> codes;
  // The loop relies on cancelled being the last enumerator; a kind added after it would not be
  // visited here.
  for (int n = 0; n <= static_cast<int>(PrefetchFailure::cancelled); ++n) {
    const auto failure = static_cast<PrefetchFailure>(n);
    EXPECT_EQ(prefetch_failure(failure).failure, failure) << n;
    EXPECT_TRUE(codes.insert(prefetch_failure(failure).code).second) << prefetch_failure(failure).code;
  }
  // Equal counts mean the table has no row beyond the kinds visited above.
  EXPECT_EQ(codes.size(), prefetch_failures().size());
}

TEST(PrefetchFailures, TheWorkersRealFailuresCarryADeclaredCodeAndItsActionRequired) {
  // Recorded by tests/worker/one_shot/one_shot_test.cpp from the worker's prefetch mode.
  const Json recorded = testing::read_recorded("prefetch_failures");
  // Without a known entry, an empty recording would pass because the loop below would have nothing
  // to check.
  ASSERT_TRUE(recorded.contains("ytdlp_outdated")) << recorded.dump();
  for (const auto& [code, event] : recorded.items()) {
    const PrefetchFailureSpec* declared = nullptr;
    for (const auto& spec : prefetch_failures())
      if (spec.code == code) declared = &spec;
    ASSERT_NE(declared, nullptr) << code;
    EXPECT_EQ(event["code"], code);
    EXPECT_EQ(event["action_required"], declared->action_required) << code;
  }
}

}  // namespace
}  // namespace tarvoni::contract
