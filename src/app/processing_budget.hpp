#pragma once
// The processing budget: how many worker jobs (hook-queue items, the dashboard clip job, party
// renders) may run at once. A job that finds no free slot is refused at once; nothing waits
// here. A manual job (dashboard or party) refused for lack of room reserves the next free slot for
// 5 seconds so that the self-retrying hook queue cannot take it first.
//
// The budget is shared through std::shared_ptr by the managed state, the hook queue and every
// slot it hands out. Its main lock goes on with its data even when a holder failed part-way.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/wake_channel.hpp"
#include "core/guarded.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::app {

enum class SlotKind : std::uint8_t { MultiStream = 0, Dashboard = 1, Party = 2 };

// "Multi-Stream", "Dashboard", "Party": the kind as the full message names it.
std::string_view slot_kind_display_name(SlotKind kind);
// "multistream", "dashboard", "party": the kind's key in a snapshot.
std::string_view slot_kind_key(SlotKind kind);

// Labels the holders give their slots.
inline constexpr std::string_view kHookQueueSlotLabel = "hook-queue";
inline constexpr std::string_view kDashboardSlotLabel = "dashboard-job";
// "party-render:<party id>:<candidate id>".
std::string party_render_slot_label(std::string_view party_id, std::string_view candidate_id);

// How long a refused manual job keeps the next free slot for itself.
inline constexpr std::chrono::seconds kManualReservation{5};

struct BudgetSnapshot {
  std::uint32_t capacity = 0;
  std::uint32_t active = 0;
  std::uint32_t multistream = 0;
  std::uint32_t dashboard = 0;
  std::uint32_t party = 0;

  // {"capacity","active","multistream","dashboard","party"} in this order.
  OrderedJson to_json() const;
  bool operator==(const BudgetSnapshot&) const = default;
};

class ProcessingSlot;

class ProcessingBudget {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // Capacity 2, no slots, no reservation, no waker. The clock defaults to steady_clock::now;
  // tests pass their own.
  explicit ProcessingBudget(Clock clock = {});
  ProcessingBudget(const ProcessingBudget&) = delete;
  ProcessingBudget& operator=(const ProcessingBudget&) = delete;

  // For tests of the broken-lock rules: marks the main / wake-up lock broken, as a holder that
  // failed part-way would.
  void mark_main_lock_broken() { state_.mark_broken(); }
  void mark_wake_lock_broken() { waker_.mark_broken(); }

 private:
  struct SlotEntry {
    SlotKind kind;
    std::string label;
  };
  struct State {
    std::optional<std::chrono::steady_clock::time_point> reservation_deadline;
    std::map<std::uint64_t, SlotEntry> slots;
    std::uint64_t next_slot_id = 1;
    std::uint32_t capacity = 2;
  };

  friend class ProcessingSlot;
  friend Result<ProcessingSlot> acquire_processing_slot(const std::shared_ptr<ProcessingBudget>&, SlotKind,
                                                        std::string);
  friend BudgetSnapshot budget_snapshot(ProcessingBudget&);
  friend void set_budget_capacity(ProcessingBudget&, std::uint32_t);
  friend void install_budget_waker(ProcessingBudget&, WakeChannel::Sender);
  friend void notify_budget_changed(ProcessingBudget&);

  Clock clock_;
  Guarded<State> state_;                               // main lock
  Guarded<std::optional<WakeChannel::Sender>> waker_;  // wake-up lock
};

// A granted slot. Gives itself back when dropped (or on release()).
class ProcessingSlot {
 public:
  ProcessingSlot(ProcessingSlot&& other) noexcept;
  ProcessingSlot& operator=(ProcessingSlot&& other) noexcept;
  ProcessingSlot(const ProcessingSlot&) = delete;
  ProcessingSlot& operator=(const ProcessingSlot&) = delete;
  ~ProcessingSlot();

  std::uint64_t id() const { return id_; }
  // Gives the slot back now; later calls and the destructor then do nothing.
  void release();

 private:
  friend Result<ProcessingSlot> acquire_processing_slot(const std::shared_ptr<ProcessingBudget>&, SlotKind,
                                                        std::string);
  ProcessingSlot(std::shared_ptr<ProcessingBudget> budget, std::uint64_t id) : budget_(std::move(budget)), id_(id) {}
  std::shared_ptr<ProcessingBudget> budget_;
  std::uint64_t id_ = 0;
};

// A slot of this kind, or the full / reservation message (both begin "Kapasitas proses penuh").
Result<ProcessingSlot> acquire_processing_slot(const std::shared_ptr<ProcessingBudget>& budget, SlotKind kind,
                                               std::string label);

// Same as dropping the slot.
inline void release_processing_slot(ProcessingSlot slot) { slot.release(); }

BudgetSnapshot budget_snapshot(ProcessingBudget& budget);

// Sets the capacity to max(n, 1), then wakes the hook queue.
void set_budget_capacity(ProcessingBudget& budget, std::uint32_t n);

// Stores the hook queue's wake-up sender, replacing an earlier one.
void install_budget_waker(ProcessingBudget& budget, WakeChannel::Sender sender);

// One wake-up through the installed sender, if any (a gone receiver is ignored).
void notify_budget_changed(ProcessingBudget& budget);

}  // namespace tarvoni::app
