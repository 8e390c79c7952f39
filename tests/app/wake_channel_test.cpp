/*
 * Checks the wake-up channel between threads: wake-ups from several senders add up, a waiting
 * receiver returns once one arrives, and destroying the receiver makes further sends report
 * failure.
 */
#include "app/wake_channel.hpp"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "support/slowness.hpp"

namespace tarvoni::app {
namespace {

using namespace std::chrono_literals;

TEST(WakeChannel, CountsWakeUpsFromManySendersAndClosesWithItsReceiver) {
  auto [sender, receiver] = WakeChannel::create();
  EXPECT_FALSE(receiver.try_receive());
  EXPECT_FALSE(receiver.wait_for(1ms));

  WakeSender copy = sender;
  std::thread other([copy] {
    for (int i = 0; i < 100; ++i) copy.send();
  });
  for (int i = 0; i < 50; ++i) sender.send();
  other.join();
  EXPECT_TRUE(receiver.try_receive());
  // 100 + 50 = 150 wake-ups were sent and try_receive took one, so 149 remain.
  EXPECT_EQ(receiver.drain(), 149u);

  WakeSender late = receiver.sender();
  { WakeReceiver gone = std::move(receiver); }
  EXPECT_FALSE(sender.send());
  EXPECT_FALSE(late.send());
  EXPECT_FALSE(late.is_connected());
}

TEST(WakeChannel, WaitReturnsWhenAnotherThreadSends) {
  auto [sender, receiver] = WakeChannel::create();
  std::thread waker([sender] {
    std::this_thread::sleep_for(20ms);
    sender.send();
  });
  // The long limit only bounds a failing run; the wait normally ends after about 20 ms.
  EXPECT_TRUE(receiver.wait_for(tarvoni::testing::scaled(5s)));
  waker.join();
  sender.send();
  receiver.wait();  // a pending wake-up is taken without blocking
  EXPECT_EQ(receiver.drain(), 0u);
}

}  // namespace
}  // namespace tarvoni::app
