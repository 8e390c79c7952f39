#pragma once
// How the hook queue reaches the rest of the program: its folder, the interface event, the
// processing budget, the clip-job run of the worker and the registry of running workers; plus
// the clocks and periods, which tests shorten or replace.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "app/app_handle.hpp"
#include "app/processing_budget.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "processing/clip_job_run.hpp"
#include "processing/job_thread_tally.hpp"
#include "processing/processing_state.hpp"

namespace tarvoni::hook_queue {

inline constexpr std::string_view kHookQueueEventName = "multistream-hook-queue";
inline constexpr std::string_view kHookQueueFolderName = "multistream";

struct HookQueueTiming {
  std::chrono::milliseconds tick{400};
  std::chrono::milliseconds watch_period{250};
  // The watcher, having seen the worker end, waits for its output to be read to the end as long as
  // the reader keeps handling lines; it gives up when the reader went this long without one.
  std::chrono::milliseconds output_drain_limit{5000};
  // The queue file is written at most this often for the worker's events (a burst of lines costs
  // one save; the rest of the burst is saved by the watcher or the run's end).
  std::chrono::milliseconds event_save_interval{250};
  std::chrono::milliseconds cancel_grace{3000};
  std::chrono::milliseconds cancel_poll{100};
  std::chrono::milliseconds progress_interval{250};
  std::uint64_t stale_after_ms = 60'000;
  std::chrono::seconds retention_period{21'600};
};

// <local app data>/com.obrelu.zedodavivir/multistream (not created).
Result<std::filesystem::path> hook_queue_dir();

// Unix milliseconds from the system clock, 0 before the epoch.
std::uint64_t system_now_ms();

class HookQueueHost {
 public:
  HookQueueHost(app::AppHandle& app, std::shared_ptr<app::ProcessingBudget> budget,
                std::shared_ptr<processing::ProcessingState> processing);

  Result<std::filesystem::path> folder() const { return folder_(); }
  // "multistream-hook-queue" to every window; a failed emission is dropped.
  void emit(const Json& payload) const;
  const std::shared_ptr<app::ProcessingBudget>& budget() const { return budget_; }
  Result<processing::JobWorker> run_job_worker(processing::JobRunRequest request) const;
  Status register_processing(std::string_view label) const;
  void unregister_processing(std::string_view label) const;
  std::uint64_t now_ms() const { return clock_(); }

  app::AppHandle& app() const { return app_; }
  const HookQueueTiming& timing() const { return timing_; }
  // The item runs' threads (run, watcher, readers, watchdogs) hold a token of this tally.
  const std::shared_ptr<processing::JobThreadTally>& threads() const { return threads_; }

  // For tests and benches.
  HookQueueTiming& timing_mut() { return timing_; }
  void set_folder(std::function<Result<std::filesystem::path>()> folder) { folder_ = std::move(folder); }
  void set_clock(std::function<std::uint64_t()> clock) { clock_ = std::move(clock); }
  void set_worker_search(processing::WorkerSearch search) { search_ = std::move(search); }

 private:
  app::AppHandle& app_;
  std::shared_ptr<app::ProcessingBudget> budget_;
  std::shared_ptr<processing::ProcessingState> processing_;
  std::function<Result<std::filesystem::path>()> folder_ = hook_queue_dir;
  std::function<std::uint64_t()> clock_ = system_now_ms;
  HookQueueTiming timing_;
  processing::WorkerSearch search_;
  std::shared_ptr<processing::JobThreadTally> threads_ = std::make_shared<processing::JobThreadTally>();
};

}  // namespace tarvoni::hook_queue
