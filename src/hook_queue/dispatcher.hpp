#pragma once
// The dispatcher: one thread that, when woken or at the next deadline, settles runs that stopped
// without a report, starts due QUEUED items as far as the queue's concurrency and the shared
// processing budget allow (one thread per started item), tells the interface when the budget
// changed, and every six hours deletes old candidate files that no item refers to.
//
// It ticks every 400 ms only while an item runs or a due item waits for room; a retry waits for
// its own deadline; with nothing queued it sleeps until woken (an enqueue, a command, a run's end,
// a budget change) or until the next retention, so an idle program does not wake up for it.
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/wake_channel.hpp"
#include "hook_queue/queue_data.hpp"

namespace tarvoni::hook_queue {

class HookQueueHost;
struct HookQueueState;

inline constexpr std::string_view kStaleRunMessage = "Pemrosesan highlight terhenti tanpa laporan.";
inline constexpr std::string_view kCandidateGoneMessage =
    "File kandidat highlight tidak ditemukan lagi (sudah dibersihkan atau dipindahkan).";
inline constexpr std::int64_t kRetentionAgeSeconds = 604'799;

// What the dispatcher remembers between ticks.
struct DispatcherMemory {
  std::optional<std::array<std::uint32_t, 5>> budget_view;  // none until the first tick
  std::optional<std::chrono::steady_clock::time_point> last_retention;
};

// The longest wait for a retry's deadline: the deadline is wall-clock time, which may be set
// back or forward meanwhile.
inline constexpr std::chrono::milliseconds kLongestDeadlineWait{60'000};

// One tick (steps 2 to 15); exposed for tests. Answers how long the dispatcher may wait for a
// wake-up before it must tick again; none: until woken.
std::optional<std::chrono::milliseconds> dispatcher_tick(const std::shared_ptr<HookQueueHost>& host,
                                                         const std::shared_ptr<HookQueueState>& state,
                                                         DispatcherMemory& memory);

// The wait that dispatcher_tick answers, from the queue as the tick left it.
std::optional<std::chrono::milliseconds> next_dispatcher_wait(const HookQueueHost& host, const QueueData& data,
                                                              const DispatcherMemory& memory,
                                                              std::chrono::steady_clock::time_point steady_now);

// Deletes unreferenced candidate files older than 7 days; answers how many went.
std::size_t run_candidate_retention(const HookQueueHost& host, HookQueueState& state);

// The thread body. Holds the host and state weakly: it ends once they are gone (the state wakes it
// when it goes) or once the queue is stopping.
void run_hook_dispatcher(std::weak_ptr<HookQueueHost> host, std::weak_ptr<HookQueueState> state,
                         app::WakeReceiver wake);

// The first half of the stop, which does not wait: nothing starts from now on and the dispatcher
// wakes and ends. For the program's end, before every worker is ended by its job handle.
void begin_hook_queue_stop(HookQueueState& state);

// The end of the queue's work (the program's end, a test's tear-down): begins the stop, ends the
// worker of every running item and waits for the dispatcher and every item's threads. True when
// they all ended within `limit`. Items left running are put back in the queue by the next restore.
bool stop_hook_queue(HookQueueState& state, std::chrono::milliseconds limit);

}  // namespace tarvoni::hook_queue
