/*
 * Schedules the queued items: a loop sleeps until a wake-up or a deadline, then runs one tick. A
 * tick settles stale runs, takes processing slots from the shared budget, marks due items as
 * started and hands each one, with its slot, to a detached thread. The queue lock is let go
 * between these phases, so the later phase checks the limits again. The tick also clears out old
 * candidate files and returns how long the loop may sleep. Stopping sets a flag that the loop and
 * the tick both read, then terminates the live processes until the threads are idle.
 */
#include "hook_queue/dispatcher.hpp"

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "hook_queue/enqueue.hpp"
#include "hook_queue/hook_events.hpp"
#include "hook_queue/hook_queue_host.hpp"
#include "hook_queue/hook_queue_state.hpp"
#include "hook_queue/hook_status.hpp"
#include "hook_queue/item_run.hpp"
#include "hook_queue/queue_file.hpp"
#include "hook_queue/retry_rules.hpp"

namespace tarvoni::hook_queue {

namespace fs = std::filesystem;

namespace {

using Noted = std::vector<std::pair<std::string, std::string_view>>;

// Called with the queue lock held. One save covers the whole batch and comes before the events, so
// whoever reacts to an event comes after the save attempt.
void save_and_send(const HookQueueHost& host, QueueData& data, const Noted& noted) {
  if (noted.empty()) return;
  (void)save_hook_queue(host, data);
  for (const auto& [id, event] : noted) emit_hook_job_event(host, data, id, event);
}

std::uint32_t running_count(const QueueData& data) {
  std::uint32_t running = 0;
  for (const auto& item : data.items) running += is_running(item.status) ? 1 : 0;
  return running;
}

// The error_code overload turns a failed lookup into false instead of an exception.
bool is_existing_file(const std::string& path) {
  std::error_code error;
  return !path.empty() && fs::is_regular_file(fs::path(path), error);
}

void start_item_thread(const std::shared_ptr<HookQueueHost>& host, const std::shared_ptr<HookQueueState>& state,
                       const std::string& id, app::ProcessingSlot slot) {
  // Shared, so that the slot outlives the closure: if the thread cannot start, the catch block
  // still has it to release.
  auto shared_slot = std::make_shared<app::ProcessingSlot>(std::move(slot));
  try {
    // enter() runs on the calling thread while the closure is built, so the run is registered
    // before its thread begins and wait_idle cannot miss it.
    std::thread([host, state, id, shared_slot, token = host->threads()->enter()] {
      run_hook_item(host, state, id, std::move(*shared_slot));
    }).detach();
  } catch (const std::system_error& error) {
    shared_slot->release();
    fail_hook_item_before_worker(*host, *state, id, std::string("Gagal memulai worker: ") + error.what());
  }
}

}  // namespace

// Gives the earliest moment at which something needs a look, or nothing when only a wake-up can
// bring work. The caller holds the queue lock.
std::optional<std::chrono::milliseconds> next_dispatcher_wait(const HookQueueHost& host, const QueueData& data,
                                                              const DispatcherMemory& memory,
                                                              std::chrono::steady_clock::time_point steady_now) {
  const std::uint64_t now = host.now_ms();
  std::optional<std::chrono::milliseconds> wait;
  const auto sooner = [&wait](std::chrono::milliseconds candidate) {
    // Zero is raised to 1 ms, so something already due cannot make the loop spin without a pause.
    candidate = std::max(candidate, std::chrono::milliseconds{1});
    if (!wait || candidate < *wait) wait = candidate;
  };
  for (const auto& item : data.items) {
    // A run may go stale without telling anyone, and a due item may be kept out by a manual job's
    // reservation, which ends without a wake-up: both are watched at the tick.
    if (is_running(item.status)) sooner(host.timing().tick);
    // A paused queue sets no deadline for its waiting items; its running ones were counted above.
    if (data.paused || item.status != HookStatus::Queued || item.cancel_requested) continue;
    if (!item.not_before_ms || *item.not_before_ms <= now) {
      sooner(host.timing().tick);
    } else {
      // Cannot wrap, since this branch has the start time after now. A wait cut at the cap is
      // worked out again by the next tick.
      const std::uint64_t until = *item.not_before_ms - now;
      sooner(std::chrono::milliseconds(std::min<std::uint64_t>(until, kLongestDeadlineWait.count())));
    }
  }
  if (memory.last_retention) {
    const auto due = *memory.last_retention + host.timing().retention_period;
    // Rounded up so the loop does not wake just before the time: 2.4 ms left becomes 3 ms, not 2.
    sooner(due > steady_now ? std::chrono::ceil<std::chrono::milliseconds>(due - steady_now)
                            : std::chrono::milliseconds{0});
  }
  return wait;
}

std::optional<std::chrono::milliseconds> dispatcher_tick(const std::shared_ptr<HookQueueHost>& host_ptr,
                                                         const std::shared_ptr<HookQueueState>& state_ptr,
                                                         DispatcherMemory& memory) {
  const HookQueueHost& host = *host_ptr;
  HookQueueState& state = *state_ptr;
  const std::uint64_t now = host.now_ms();

  std::set<std::string> live;
  {
    // The ids are copied out and this lock is released before the queue lock is taken, so the two
    // are not nested here.
    auto runs = state.live_runs.lock_even_if_broken();
    for (const auto& [id, run] : *runs) live.insert(id);
  }

  std::uint32_t ask = 0;
  {
    auto data = state.queue.lock_even_if_broken();
    Noted noted;
    for (auto& item : data->items) {
      if (!is_running(item.status) || live.contains(item.id)) continue;
      // An update time ahead of the clock counts as age 0; the unsigned subtraction would
      // otherwise wrap to a huge age and make the item stale at once.
      const std::uint64_t age = now > item.updated_at ? now - item.updated_at : 0;
      if (age < host.timing().stale_after_ms) continue;
      item.job_id.reset();
      // A pending cancel wins over a retry: the item ends here instead of going back to the queue.
      if (item.cancel_requested) {
        (void)set_hook_status(item, HookStatus::Cancelled, now);
        item.error = std::string(kCancelledText);
        noted.emplace_back(item.id, "JOB_CANCELLED");
      } else {
        noted.emplace_back(item.id, retry_or_fail(item, kStaleRunMessage, now));
      }
    }
    save_and_send(host, *data, noted);
    if (!data->paused && !state.stopping) {
      const std::uint32_t limit = clamp_concurrency(data->concurrency);
      const std::uint32_t running = running_count(*data);
      // Stays at 0 when the limit was lowered below the running count, for example limit 2 with 3
      // running.
      const std::uint32_t free = limit > running ? limit - running : 0;
      std::uint32_t due = 0;
      for (const auto& item : data->items)
        if (item.status == HookStatus::Queued && !item.cancel_requested &&
            (!item.not_before_ms || *item.not_before_ms <= now))
          ++due;
      // No more slots than can be used: limit 3, 1 running and 5 due asks for 2.
      ask = std::min(free, due);
    }
  }

  // Slots are taken without the queue lock. The first refusal ends the asking, and the tick goes
  // on with what it got.
  std::vector<app::ProcessingSlot> slots;
  for (std::uint32_t i = 0; i < ask; ++i) {
    auto slot =
        app::acquire_processing_slot(host.budget(), app::SlotKind::MultiStream, std::string(app::kHookQueueSlotLabel));
    if (!slot) break;
    slots.push_back(std::move(*slot));
  }

  std::vector<std::string> started;
  {
    // The queue may have changed while it was unlocked, so pause, stop, limit and running count
    // are read again. Two slots in hand with room for only one more run start one item.
    auto data = state.queue.lock_even_if_broken();
    if (!data->paused && !state.stopping) {
      const std::uint32_t limit = clamp_concurrency(data->concurrency);
      const std::uint32_t running = running_count(*data);
      const std::size_t allowed = std::min<std::size_t>(slots.size(), limit > running ? limit - running : 0);
      Noted noted;
      for (auto& item : data->items) {
        if (item.status != HookStatus::Queued) continue;
        // Only started items use up the allowance; those cancelled or failed below do not. With
        // none left, the remaining items wait for a later tick.
        if (started.size() == allowed) break;
        if (item.not_before_ms && *item.not_before_ms > now) continue;
        if (item.cancel_requested) {
          (void)set_hook_status(item, HookStatus::Cancelled, now);
          noted.emplace_back(item.id, "JOB_CANCELLED");
        } else if (!is_existing_file(item.path)) {
          // A missing file fails the item outright, without a retry and without counting an
          // attempt here.
          record_hook_failure(item, kCandidateGoneMessage, now);
          (void)set_hook_status(item, HookStatus::Failed, now);
          noted.emplace_back(item.id, "JOB_FAILED");
        } else {
          (void)set_hook_status(item, HookStatus::Downloading, now);
          item.stage = "validating_url";
          item.progress = 0;
          // Stops at the largest value instead of wrapping to 0.
          if (item.attempts < std::numeric_limits<std::uint32_t>::max()) ++item.attempts;
          // Clears what an earlier attempt left behind, so the new run does not show an old error,
          // review or output.
          item.not_before_ms.reset();
          item.job_id.reset();
          item.error.reset();
          item.message.reset();
          item.ai_review.reset();
          item.output_path.reset();
          item.output_dir.reset();
          noted.emplace_back(item.id, "JOB_STARTED");
          started.push_back(item.id);
        }
      }
      // The started state is saved before any thread exists, so a run finds its item already
      // marked.
      save_and_send(host, *data, noted);
    }
  }

  // started is never longer than slots, so each item has the slot of the same index; the surplus
  // is given back below.
  for (std::size_t i = 0; i < started.size(); ++i)
    start_item_thread(host_ptr, state_ptr, started[i], std::move(slots[i]));
  for (std::size_t i = started.size(); i < slots.size(); ++i) slots[i].release();

  const app::BudgetSnapshot budget = app::budget_snapshot(*host.budget());
  const std::array<std::uint32_t, 5> view{budget.capacity, budget.active, budget.multistream, budget.dashboard,
                                          budget.party};
  // Sent only when a number changed; the first tick has no earlier view and so sends one.
  if (!memory.budget_view || *memory.budget_view != view) {
    auto data = state.queue.lock_even_if_broken();
    emit_hook_control_event(host, *data);
    memory.budget_view = view;
  }

  const auto steady_now = std::chrono::steady_clock::now();
  if (!memory.last_retention || steady_now - *memory.last_retention >= host.timing().retention_period) {
    // Set before the pass, so one that finds no folder or fails early also waits a full period.
    memory.last_retention = steady_now;
    (void)run_candidate_retention(host, state);
  }

  auto data = state.queue.lock_even_if_broken();
  return next_dispatcher_wait(host, *data, memory, steady_now);
}

// Deletes old candidate files that no item other than a cancelled one refers to, and returns how
// many went. Finished and failed items still protect their files.
std::size_t run_candidate_retention(const HookQueueHost& host, HookQueueState& state) {
  auto folder = host.folder();
  if (!folder) return 0;
  std::set<std::string> referenced;
  {
    auto data = state.queue.lock_even_if_broken();
    for (const auto& item : data->items)
      if (item.status != HookStatus::Cancelled) referenced.insert(normalize_candidate_path(item.path));
  }
  std::error_code error;
  // The folder may not exist; the error then ends the pass with nothing deleted.
  fs::directory_iterator entries(*folder / "candidates", error);
  if (error) return 0;
  const auto now = std::chrono::system_clock::time_point(std::chrono::milliseconds(host.now_ms()));
  std::size_t deleted = 0;
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (error) break;
    const fs::directory_entry& entry = *entries;
    std::error_code entry_error;
    // symlink_status does not follow links, so a link is seen as one and skipped rather than
    // judged by its target.
    const fs::file_status status = entry.symlink_status(entry_error);
    if (entry_error || fs::is_directory(status) || fs::is_symlink(status)) continue;
    const std::string extension = entry.path().extension().string();
    // ".mp4": the candidates that earlier versions of the manager wrote, cleaned up the same way.
    if (extension != ".mkv" && extension != ".txt" && extension != ".mp4") continue;
    if (referenced.contains(normalize_candidate_path(entry.path().string()))) continue;
    const auto modified = entry.last_write_time(entry_error);
    if (entry_error) continue;
    // File times use their own clock and must be converted before they can be compared with the
    // host's time.
    const auto modified_sys = std::chrono::file_clock::to_sys(modified);
    if (modified_sys > now) continue;
    // Whole seconds, and the limit itself is still kept: with a limit of 60, an age of 60.9 s
    // stays and 61 s goes.
    const auto age = std::chrono::floor<std::chrono::seconds>(now - modified_sys).count();
    if (age <= kRetentionAgeSeconds) continue;
    if (fs::remove(entry.path(), entry_error) && !entry_error) ++deleted;
  }
  if (deleted > 0) log_hook_queue(host, "retensi: " + std::to_string(deleted) + " kandidat tak terreferensi dihapus");
  return deleted;
}

// Holds only weak pointers while it sleeps, so the loop does not keep the host or the state alive.
// It ends when either is gone or the queue is stopping.
void run_hook_dispatcher(std::weak_ptr<HookQueueHost> weak_host, std::weak_ptr<HookQueueState> weak_state,
                         app::WakeReceiver wake) {
  DispatcherMemory memory;
  // The first tick comes one period after the start (it sends the first budget view and starts
  // what the restore found due); later ones as the queue asks, or on a wake-up.
  std::optional<std::chrono::milliseconds> wait = std::chrono::milliseconds{400};
  // The 400 ms above stays only if the host is already gone.
  if (auto host = weak_host.lock()) wait = host->timing().tick;
  for (;;) {
    if (wait)
      (void)wake.wait_for(*wait);
    else
      wake.wait();
    // The tick reads the whole queue afresh: wake-ups that piled up meanwhile ask for nothing more.
    (void)wake.drain();
    auto host = weak_host.lock();
    auto state = weak_state.lock();
    if (!host || !state || state->stopping) return;
    wait = dispatcher_tick(host, state, memory);
  }
}

void begin_hook_queue_stop(HookQueueState& state) {
  // The flag is set before the wake-up; in the other order the loop could look too early and go
  // back to sleep.
  state.stopping = true;
  wake_hook_dispatcher(state);
}

// Returns true once all threads are idle, false when the limit runs out first.
bool stop_hook_queue(HookQueueState& state, std::chrono::milliseconds limit) {
  begin_hook_queue_stop(state);
  const std::shared_ptr<HookQueueHost> host = hook_queue_host(state);
  if (!host) return true;  // never restored: no dispatcher, no runs
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The dispatcher leaves only after its tick, so an item it started holds its thread's token by
  // then; a run whose worker was still being started when the stop began ends it at the next look.
  for (;;) {
    {
      // The lock ends with this block, before the wait, so a thread that needs live_runs to finish
      // is not held up.
      auto runs = state.live_runs.lock_even_if_broken();
      for (auto& [id, run] : *runs)
        if (auto cell = run.process->lock(); cell && (*cell)->has_value()) (void)(**cell)->terminate();
    }
    if (host->threads()->wait_idle(std::chrono::milliseconds{10})) return true;
    // Checked after the wait, so even a limit of 0 gets one round of terminating and a short wait.
    if (std::chrono::steady_clock::now() >= deadline) return false;
  }
}

}  // namespace tarvoni::hook_queue
