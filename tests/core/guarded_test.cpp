/*
 * Checks a lock that owns its value: access goes through a holder, and a holder destroyed by an
 * exception marks the lock broken. After that lock() gives nothing, while lock_even_if_broken()
 * still reaches the data.
 */
#include "core/guarded.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace tarvoni {
namespace {

TEST(Guarded, LockGivesTheValueAndKeepsChanges) {
  Guarded<int> counter;
  {
    // The block ends this holder before the second lock. In **held the first star opens the
    // optional, the second reaches the value.
    auto held = counter.lock();
    ASSERT_TRUE(held);
    **held = 41;
  }
  auto held = counter.lock();
  ASSERT_TRUE(held);
  EXPECT_EQ(**held, 41);
}

TEST(Guarded, AnExceptionInsideAHolderBreaksTheLock) {
  Guarded<std::vector<int>> values;
  try {
    auto held = values.lock();
    (*held)->push_back(1);
    throw std::runtime_error("holder failed part-way");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(values.is_broken());
  EXPECT_FALSE(values.lock().has_value());
  // The budget's way: go on with the data as the failed holder left it.
  auto held = values.lock_even_if_broken();
  EXPECT_EQ(held->size(), 1u);
}

TEST(Guarded, AHolderCreatedDuringUnwindingThatEndsNormallyDoesNotBreakIt) {
  Guarded<int> value;
  struct UsesLockInDestructor {
    Guarded<int>& guarded;
    ~UsesLockInDestructor() {
      // An exception is already in flight here, but this holder ends normally, so an exception
      // merely being active must not count as a failure.
      auto held = guarded.lock();
      if (held) **held = 7;
    }
  };
  try {
    UsesLockInDestructor user{value};
    throw std::runtime_error("unwind");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(value.is_broken());
  EXPECT_EQ(**value.lock(), 7);
}

TEST(Guarded, HoldersNeverOverlap) {
  Guarded<long> total;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10'000; ++i) {
        auto held = total.lock();
        **held += 1;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Eight threads add 10'000 each; a lost update would give less.
  EXPECT_EQ(**total.lock(), 80'000);
}

}  // namespace
}  // namespace tarvoni
