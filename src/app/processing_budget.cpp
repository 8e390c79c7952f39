/*
 * Keeps running jobs as map entries keyed by slot id and grants another only while the map is
 * smaller than the capacity. acquire_processing_slot adds an entry and returns a ProcessingSlot
 * that shares ownership of the budget; releasing that slot erases the entry. The main lock guards
 * slots, capacity and reservation, and a separate lock guards the wake-up sender. Grants, releases
 * and capacity changes send a wake-up after the main lock is let go; refusals send none.
 */
#include "app/processing_budget.hpp"

#include <algorithm>
#include <string>

namespace tarvoni::app {

namespace {

constexpr std::string_view kReservedMessage =
    "Kapasitas proses penuh: slot berikutnya dicadangkan untuk job manual yang sedang menunggu.";

bool is_manual(SlotKind kind) { return kind == SlotKind::Dashboard || kind == SlotKind::Party; }

}  // namespace

std::string_view slot_kind_display_name(SlotKind kind) {
  switch (kind) {
    case SlotKind::MultiStream:
      return "Multi-Stream";
    case SlotKind::Dashboard:
      return "Dashboard";
    case SlotKind::Party:
      return "Party";
  }
  return "Multi-Stream";
}

std::string_view slot_kind_key(SlotKind kind) {
  switch (kind) {
    case SlotKind::MultiStream:
      return "multistream";
    case SlotKind::Dashboard:
      return "dashboard";
    case SlotKind::Party:
      return "party";
  }
  return "multistream";
}

std::string party_render_slot_label(std::string_view party_id, std::string_view candidate_id) {
  std::string label = "party-render:";
  label.append(party_id);
  label.push_back(':');
  label.append(candidate_id);
  return label;
}

OrderedJson BudgetSnapshot::to_json() const {
  OrderedJson out = OrderedJson::object();
  out["capacity"] = capacity;
  out["active"] = active;
  out["multistream"] = multistream;
  out["dashboard"] = dashboard;
  out["party"] = party;
  return out;
}

// An empty std::function would throw when called, so it is replaced by the real clock here.
ProcessingBudget::ProcessingBudget(Clock clock)
    : clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })) {}

namespace {

// A template because State is private to ProcessingBudget and cannot be named here. The caller
// must hold the main lock while the slots are counted.
template <class State>
BudgetSnapshot count_slots(const State& state) {
  BudgetSnapshot snapshot;
  snapshot.capacity = state.capacity;
  snapshot.active = static_cast<std::uint32_t>(state.slots.size());
  for (const auto& [id, entry] : state.slots) {
    switch (entry.kind) {
      case SlotKind::MultiStream:
        ++snapshot.multistream;
        break;
      case SlotKind::Dashboard:
        ++snapshot.dashboard;
        break;
      case SlotKind::Party:
        ++snapshot.party;
        break;
    }
  }
  return snapshot;
}

std::string full_message(const BudgetSnapshot& s) {
  using std::to_string;
  return "Kapasitas proses penuh (" + to_string(s.active) + "/" + to_string(s.capacity) + ": Multi-Stream " +
         to_string(s.multistream) + ", Dashboard " + to_string(s.dashboard) + ", Party " + to_string(s.party) +
         "). Tunggu salah satu selesai atau naikkan kapasitas worker di halaman Multi-Stream.";
}

}  // namespace

Result<ProcessingSlot> acquire_processing_slot(const std::shared_ptr<ProcessingBudget>& budget, SlotKind kind,
                                               std::string label) {
  std::uint64_t id = 0;
  {
    auto state = budget->state_.lock_even_if_broken();
    const auto now = budget->clock_();
    // The full test comes first: a hook-queue request on a full budget always reads "full".
    if (state->slots.size() >= state->capacity) {
      // Each refused manual job restarts the one shared deadline: refusals at 0 s and 3 s reserve
      // until 8 s.
      if (is_manual(kind)) state->reservation_deadline = now + kManualReservation;
      return fail(ErrorCode::capacity_full, full_message(count_slots(*state)));
    }
    if (state->reservation_deadline) {
      if (is_manual(kind)) {
        // A single manual grant ends the reservation, however many manual jobs were refused
        // before.
        state->reservation_deadline.reset();
      } else if (now < *state->reservation_deadline) {
        // A request exactly at the deadline passes. A lapsed deadline stays stored but no longer
        // blocks.
        return fail(ErrorCode::capacity_full, std::string(kReservedMessage));
      }
    }
    // Ids count upwards and are not reused after a release, so a slot can erase only its own
    // entry.
    id = state->next_slot_id++;
    state->slots.emplace(id, ProcessingBudget::SlotEntry{kind, std::move(label)});
  }
  notify_budget_changed(*budget);
  return ProcessingSlot(budget, id);
}

// The moved-from slot keeps its id but loses its budget pointer, so its destructor gives nothing
// back.
ProcessingSlot::ProcessingSlot(ProcessingSlot&& other) noexcept : budget_(std::move(other.budget_)), id_(other.id_) {}

ProcessingSlot& ProcessingSlot::operator=(ProcessingSlot&& other) noexcept {
  if (this != &other) {
    // The slot held so far goes back first; overwriting budget_ and id_ without this would leave
    // its entry counted for good.
    release();
    budget_ = std::move(other.budget_);
    id_ = other.id_;
  }
  return *this;
}

ProcessingSlot::~ProcessingSlot() { release(); }

void ProcessingSlot::release() {
  // Emptying the member makes a second release do nothing, and the local pointer keeps the budget
  // alive until the wake-up is sent.
  auto budget = std::move(budget_);
  budget_.reset();
  if (!budget) return;
  bool removed = false;
  {
    auto state = budget->state_.lock_even_if_broken();
    removed = state->slots.erase(id_) > 0;
  }
  if (removed) notify_budget_changed(*budget);
}

BudgetSnapshot budget_snapshot(ProcessingBudget& budget) {
  auto state = budget.state_.lock_even_if_broken();
  return count_slots(*state);
}

void set_budget_capacity(ProcessingBudget& budget, std::uint32_t n) {
  {
    auto state = budget.state_.lock_even_if_broken();
    // Zero would refuse every job. Lowering the capacity stops no running job: going from 4 to 1
    // with three active refuses new ones until all three have ended.
    state->capacity = std::max<std::uint32_t>(n, 1);
  }
  notify_budget_changed(budget);
}

void install_budget_waker(ProcessingBudget& budget, WakeChannel::Sender sender) {
  // A broken wake-up lock only suppresses wake-ups; the sender is still stored.
  auto waker = budget.waker_.lock_even_if_broken();
  *waker = std::move(sender);
}

void notify_budget_changed(ProcessingBudget& budget) {
  std::optional<WakeChannel::Sender> sender;
  {
    auto waker = budget.waker_.lock();
    // Unlike the main lock, a broken wake-up lock ends the call here without a wake-up.
    if (!waker) return;
    sender = **waker;
  }
  // Sent outside the lock; a receiver that has gone is ignored.
  if (sender) sender->send();
}

}  // namespace tarvoni::app
