// The instance lock of a data folder: one holder at a time, later launches' messages reach it,
// and the lock and socket go with it.
#include "platform/instance_lock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "support/fake_worker.hpp"
#include "support/temp_home.hpp"

namespace tarvoni::platform {
namespace {

using namespace std::chrono_literals;

TEST(InstanceLock, OneHolderAtATimeAndMessagesReachIt) {
  testing::TempDir dir{"tarvoni-instance"};
  const auto folder = dir.path() / "data";
  auto first = InstanceLock::acquire(folder);
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(first->has_value());

  std::mutex mutex;
  std::vector<std::string> received;
  ASSERT_TRUE((*first)->listen([&](std::string message) {
    std::lock_guard lock(mutex);
    received.push_back(std::move(message));
  }));

  auto second = InstanceLock::acquire(folder);
  ASSERT_TRUE(second) << second.error();
  EXPECT_FALSE(second->has_value());  // held: the later launch must hand over

  const std::string big(200'000, 'x');
  ASSERT_TRUE(send_to_instance(folder, R"({"arguments":["tarvoni","zedodavivir://add"]})"));
  ASSERT_TRUE(send_to_instance(folder, big));
  ASSERT_TRUE(testing::eventually([&] {
    std::lock_guard lock(mutex);
    return received.size() == 2;
  }));
  EXPECT_EQ(received[0], R"({"arguments":["tarvoni","zedodavivir://add"]})");
  EXPECT_EQ(received[1], big);

  first->reset();  // stops listening, removes the socket, releases the lock
  EXPECT_FALSE(std::filesystem::exists(folder / "instance.sock"));
  EXPECT_FALSE(send_to_instance(folder, "late"));
  auto third = InstanceLock::acquire(folder);
  ASSERT_TRUE(third) << third.error();
  EXPECT_TRUE(third->has_value());
}

// A socket left behind by a holder that died is no obstacle for the next one.
TEST(InstanceLock, AStaleSocketIsReplaced) {
  testing::TempDir dir{"tarvoni-instance"};
  const auto folder = dir.path();
  dir.write_file("instance.sock", "stale");
  auto lock = InstanceLock::acquire(folder);
  ASSERT_TRUE(lock && lock->has_value());
  std::atomic<int> got{0};
  ASSERT_TRUE((*lock)->listen([&](std::string) { ++got; }));
  ASSERT_TRUE(send_to_instance(folder, "hello"));
  EXPECT_TRUE(testing::eventually([&] { return got.load() == 1; }));
}

}  // namespace
}  // namespace tarvoni::platform
