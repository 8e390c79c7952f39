/*
 * Exercises the budget that hands out a limited number of processing slots to three kinds of work
 * and refuses the rest with a message counting the holders by kind. Requests go through
 * acquire_processing_slot, a slot gives its place back on release or destruction, and the snapshot
 * and the wake channel show what changed. The fixture's clock moves only when a test moves it, so
 * the reservation deadline can be approached to the millisecond. The cases after the fixture tests
 * build their own budgets to cover waker replacement, broken locks and competing threads.
 */
#include "app/processing_budget.hpp"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace tarvoni::app {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A budget on a hand-driven clock, with the hook queue's wake-up channel installed.
struct BudgetFixture : ::testing::Test {
  // Declared before the budget, whose clock callback reads it through this: members are
  // initialised in declaration order, so the callback finds a set value.
  Clock::time_point now = Clock::time_point{} + 1h;
  std::shared_ptr<ProcessingBudget> budget = std::make_shared<ProcessingBudget>([this] { return now; });
  // Needs the budget to exist already, because the initialiser installs the sender into it and
  // keeps only the receiving end for the test.
  WakeReceiver wakes = [this] {
    auto [sender, receiver] = WakeChannel::create();
    install_budget_waker(*budget, sender);
    // A structured binding is not moved implicitly on return, so the move has to be spelled out.
    return std::move(receiver);
  }();

  ProcessingSlot take(SlotKind kind, std::string label = "x") {
    auto slot = acquire_processing_slot(budget, kind, std::move(label));
    EXPECT_TRUE(slot.has_value()) << slot.error();
    return std::move(*slot);
  }
  // The refusal's text; every refusal carries the capacity code the page waits on.
  std::string refusal(SlotKind kind) {
    auto slot = acquire_processing_slot(budget, kind, "refused");
    EXPECT_FALSE(slot.has_value());
    // EXPECT does not end the function, so a slot granted against expectation must leave here
    // before error() is read.
    if (slot) return std::string();
    EXPECT_EQ(slot.error().code(), ErrorCode::capacity_full) << slot.error();
    return slot.error();
  }
};

constexpr const char* kReserved =
    "Kapasitas proses penuh: slot berikutnya dicadangkan untuk job manual yang sedang menunggu.";

// The counts start with slots in use over capacity, so "2/1" stands for two active slots under a
// capacity of one.
std::string full(const char* counts) {
  return std::string("Kapasitas proses penuh (") + counts +
         "). Tunggu salah satu selesai atau naikkan kapasitas worker di halaman Multi-Stream.";
}

// With no capacity set, the budget grants two slots, numbers them from 1 and refuses the third.
TEST_F(BudgetFixture, FreshBudgetGrantsTwoThenRefusesWithCountsByKind) {
  auto a = take(SlotKind::Dashboard, std::string(kDashboardSlotLabel));
  auto b = take(SlotKind::Party, party_render_slot_label("p1", "c7"));
  EXPECT_EQ(a.id(), 1u);
  EXPECT_EQ(b.id(), 2u);
  EXPECT_EQ(refusal(SlotKind::MultiStream), full("2/2: Multi-Stream 0, Dashboard 1, Party 1"));
  EXPECT_EQ(party_render_slot_label("p1", "c7"), "party-render:p1:c7");
}

TEST_F(BudgetFixture, IdsAreNeverReused) {
  {
    auto a = take(SlotKind::MultiStream);
    auto b = take(SlotKind::MultiStream);
  }
  // Both slots were given back at the end of the block, yet the numbering goes on from 3 instead
  // of returning to 1.
  EXPECT_EQ(budget_snapshot(*budget).active, 0u);
  EXPECT_EQ(take(SlotKind::MultiStream).id(), 3u);
  EXPECT_EQ(take(SlotKind::Dashboard).id(), 4u);
}

TEST_F(BudgetFixture, RefusedManualJobReservesTheNextFreeSlot) {
  auto hook1 = take(SlotKind::MultiStream);
  auto hook2 = take(SlotKind::MultiStream);
  EXPECT_EQ(refusal(SlotKind::Dashboard), full("2/2: Multi-Stream 2, Dashboard 0, Party 0"));

  hook1.release();
  // One millisecond inside the five-second reservation: one of the two slots is free, but the hook
  // queue is still refused it.
  now += 4999ms;
  EXPECT_EQ(refusal(SlotKind::MultiStream), kReserved);
  auto dashboard = take(SlotKind::Dashboard);  // clears the reservation
  hook2.release();
  // The clock still stands 4999 ms after the refusal, so this grant proves that the Dashboard
  // grant cleared the reservation, not that it ran out.
  EXPECT_TRUE(acquire_processing_slot(budget, SlotKind::MultiStream, "hook-queue").has_value());
}

TEST_F(BudgetFixture, ReservationExpiresFiveSecondsAfterTheLastRefusal) {
  auto hook1 = take(SlotKind::MultiStream);
  auto hook2 = take(SlotKind::MultiStream);
  refusal(SlotKind::Party);
  now += 3s;
  refusal(SlotKind::Dashboard);  // extends the deadline to now + 5 s
  hook1.release();

  now += 4s;  // 7 s after the first refusal, 4 s after the last
  // The deadline is 3 s + 5 s = 8 s after the first refusal, and this request comes at 7 s. Being
  // a hook-queue request, it must not push the deadline further, or the grant one second later
  // would fail.
  EXPECT_EQ(refusal(SlotKind::MultiStream), kReserved);
  now += 1s;  // exactly at the deadline: no longer earlier than it
  EXPECT_TRUE(acquire_processing_slot(budget, SlotKind::MultiStream, "hook-queue").has_value());
}

TEST_F(BudgetFixture, FullBeatsReservationAndRefusedHookQueueReservesNothing) {
  auto hook1 = take(SlotKind::MultiStream);
  auto hook2 = take(SlotKind::MultiStream);
  // A hook-queue request on a full budget sets no reservation...
  EXPECT_EQ(refusal(SlotKind::MultiStream), full("2/2: Multi-Stream 2, Dashboard 0, Party 0"));
  hook1.release();
  // The granted slot is a temporary that is given back at the end of the statement, which leaves
  // room for hook3.
  EXPECT_TRUE(acquire_processing_slot(budget, SlotKind::MultiStream, "hook-queue").has_value());

  // ...and with a reservation set, a full budget still answers with the full message.
  auto hook3 = take(SlotKind::MultiStream);
  refusal(SlotKind::Dashboard);
  EXPECT_EQ(refusal(SlotKind::MultiStream), full("2/2: Multi-Stream 2, Dashboard 0, Party 0"));
}

TEST_F(BudgetFixture, LoweringCapacityTakesNothingAway) {
  auto a = take(SlotKind::MultiStream);
  auto b = take(SlotKind::Dashboard);
  set_budget_capacity(*budget, 1);
  // The fields are capacity, active, Multi-Stream, Dashboard and Party: both holders stay although
  // only one slot is allowed now.
  EXPECT_EQ(budget_snapshot(*budget), (BudgetSnapshot{1, 2, 1, 1, 0}));
  EXPECT_EQ(refusal(SlotKind::Party), full("2/1: Multi-Stream 1, Dashboard 1, Party 0"));
  a.release();
  // One release brings the count from 2 to 1, which still fills a capacity of 1; only the next
  // release makes room.
  EXPECT_EQ(refusal(SlotKind::Party), full("1/1: Multi-Stream 0, Dashboard 1, Party 0"));
  b.release();
  // The refused Party requests left a reservation behind, and it does not stand in the way of a
  // Party request.
  auto c = take(SlotKind::Party);
  EXPECT_EQ(refusal(SlotKind::Party), full("1/1: Multi-Stream 0, Dashboard 0, Party 1"));
}

TEST_F(BudgetFixture, CapacityZeroBecomesOne) {
  set_budget_capacity(*budget, 0);
  EXPECT_EQ(budget_snapshot(*budget).capacity, 1u);
  auto a = take(SlotKind::Dashboard);
  EXPECT_EQ(refusal(SlotKind::Dashboard), full("1/1: Multi-Stream 0, Dashboard 1, Party 0"));
}

TEST_F(BudgetFixture, SnapshotCountsByKindAndEncodesInFieldOrder) {
  set_budget_capacity(*budget, 3);
  auto d = take(SlotKind::Dashboard);
  auto p = take(SlotKind::Party);
  const auto snapshot = budget_snapshot(*budget);
  EXPECT_EQ(snapshot, (BudgetSnapshot{3, 2, 0, 1, 1}));
  EXPECT_EQ(to_compact_json(snapshot.to_json()),
            R"({"capacity":3,"active":2,"multistream":0,"dashboard":1,"party":1})");
}

TEST_F(BudgetFixture, EveryGrantReleaseAndCapacityChangeWakesOnce) {
  // Installing the waker sends nothing by itself. Each drain returns the number of pending
  // wake-ups and empties the channel, so every later count covers only the steps since the
  // previous drain.
  EXPECT_EQ(wakes.drain(), 0u);
  auto a = take(SlotKind::MultiStream);
  EXPECT_EQ(wakes.drain(), 1u);
  set_budget_capacity(*budget, 4);
  EXPECT_EQ(wakes.drain(), 1u);
  a.release();
  a.release();  // a second release gives nothing back
  EXPECT_EQ(wakes.drain(), 1u);
  set_budget_capacity(*budget, 1);
  auto b = take(SlotKind::MultiStream);
  // Discards the two wake-ups of the capacity change and the grant, so that the refusals are
  // measured from zero.
  wakes.drain();
  refusal(SlotKind::MultiStream);  // a refusal changes nothing
  refusal(SlotKind::Dashboard);
  EXPECT_EQ(wakes.drain(), 0u);
  {
    ProcessingSlot moved = std::move(b);  // moving hands over the slot, it does not give it back
    EXPECT_EQ(wakes.drain(), 0u);
  }
  EXPECT_EQ(wakes.drain(), 1u);
}

TEST(ProcessingBudgetWaker, NothingIsWokenBeforeInstallAndGoneReceiverIsIgnored) {
  auto budget = std::make_shared<ProcessingBudget>();
  auto early = acquire_processing_slot(budget, SlotKind::MultiStream, "hook-queue");  // no waker yet
  ASSERT_TRUE(early.has_value());

  auto [first_sender, first_receiver] = WakeChannel::create();
  install_budget_waker(*budget, first_sender);
  // The slot granted before the install is not announced afterwards.
  EXPECT_EQ(first_receiver.drain(), 0u);

  // A later install replaces the earlier sender.
  auto [second_sender, second_receiver] = WakeChannel::create();
  install_budget_waker(*budget, second_sender);
  set_budget_capacity(*budget, 2);
  EXPECT_EQ(first_receiver.drain(), 0u);
  EXPECT_EQ(second_receiver.drain(), 1u);

  { WakeReceiver gone = std::move(second_receiver); }
  // Destroying the moved-to receiver closes the channel, and the sender can tell.
  EXPECT_FALSE(second_sender.is_connected());
  early->release();  // the send into the closed channel is ignored
  EXPECT_EQ(budget_snapshot(*budget).active, 0u);
}

TEST(ProcessingBudgetLocks, BrokenMainLockKeepsWorkingBrokenWakeLockOnlySilences) {
  auto budget = std::make_shared<ProcessingBudget>();
  auto [sender, receiver] = WakeChannel::create();
  install_budget_waker(*budget, sender);

  // With the main lock marked broken, granting, counting and waking all go on as usual.
  budget->mark_main_lock_broken();
  auto a = acquire_processing_slot(budget, SlotKind::Dashboard, "dashboard-job");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(budget_snapshot(*budget), (BudgetSnapshot{2, 1, 0, 1, 0}));
  EXPECT_EQ(receiver.drain(), 1u);

  // With the wake lock marked broken too, the capacity change and the release still take effect,
  // but neither reaches the receiver.
  budget->mark_wake_lock_broken();
  set_budget_capacity(*budget, 3);
  a->release();
  EXPECT_EQ(budget_snapshot(*budget), (BudgetSnapshot{3, 0, 0, 0, 0}));
  EXPECT_EQ(receiver.drain(), 0u);
}

// Eight threads make 500 requests each against three slots, and the highest number held at the
// same moment is recorded.
TEST(ProcessingBudgetThreads, ConcurrentRequestsNeverExceedCapacity) {
  auto budget = std::make_shared<ProcessingBudget>();
  set_budget_capacity(*budget, 3);
  std::atomic<int> granted_at_once{0};
  std::atomic<int> worst{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        auto slot = acquire_processing_slot(budget, SlotKind::MultiStream, "hook-queue");
        if (!slot) continue;
        const int held = ++granted_at_once;
        int seen = worst.load();
        // Raises worst to held. A failed exchange reloads seen, so the loop ends once the value is
        // stored or another thread has stored one at least as high.
        while (held > seen && !worst.compare_exchange_weak(seen, held)) {
        }
        // Counted down before the slot is destroyed at the end of the turn. The counter therefore
        // never includes a slot already given back, which could push it above 3 without any fault
        // in the budget.
        --granted_at_once;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_LE(worst.load(), 3);
  EXPECT_EQ(budget_snapshot(*budget).active, 0u);
}

}  // namespace
}  // namespace tarvoni::app
