#pragma once
// The dispatcher: one thread that, every 400 ms or when woken, settles runs that stopped without
// a report, starts due QUEUED items as far as the queue's concurrency and the shared processing
// budget allow (one thread per started item), tells the interface when the budget changed, and
// every six hours deletes old candidate files that no item refers to.
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/wake_channel.hpp"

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

// One tick (steps 2 to 15); exposed for tests.
void dispatcher_tick(const std::shared_ptr<HookQueueHost>& host, const std::shared_ptr<HookQueueState>& state,
                     DispatcherMemory& memory);

// Deletes unreferenced candidate files older than 7 days; answers how many went.
std::size_t run_candidate_retention(const HookQueueHost& host, HookQueueState& state);

// The thread body. Holds the host and state weakly: it ends once they are gone (in the program
// they live as long as the process).
void run_hook_dispatcher(std::weak_ptr<HookQueueHost> host, std::weak_ptr<HookQueueState> state,
                         app::WakeReceiver wake);

}  // namespace tarvoni::hook_queue
