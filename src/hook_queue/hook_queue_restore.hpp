#pragma once
// Start-up restore of the hook queue: loads hook-queue.json (an unreadable one is copied aside
// as hook-queue.corrupt-<ms>.json and the queue starts empty), upgrades older data, puts items
// an interrupted run left running back in the queue, sets the processing budget's capacity,
// sends the first snapshot event, publishes the queue and its host and starts the dispatcher.
#include <memory>

#include "app/app_handle.hpp"
#include "app/processing_budget.hpp"
#include "processing/processing_state.hpp"
#include "hook_queue/hook_queue_state.hpp"
#include "hook_queue/queue_data.hpp"

namespace tarvoni::hook_queue {

class HookQueueHost;

inline constexpr std::string_view kRestoredText = "Dipulihkan setelah aplikasi dibuka kembali.";
inline constexpr std::string_view kOldFailureText = "Gagal (alasan tidak tercatat pada versi lama).";

// The setup hook's call: a host over the program's budget and processing registry.
void restore_hook_queue(app::AppHandle& app, std::shared_ptr<HookQueueState> state,
                        std::shared_ptr<app::ProcessingBudget> budget,
                        std::shared_ptr<processing::ProcessingState> processing);

// The same with a host built by the caller (tests shorten its periods or replace its clock).
void restore_hook_queue(std::shared_ptr<HookQueueHost> host, std::shared_ptr<HookQueueState> state);

// The queue as the restore loads it from the host's folder (steps 2 to 7), without publishing
// anything; exposed for tests.
QueueData load_hook_queue(const HookQueueHost& host);

// The upgrade of data older than schema 2, in memory.
void upgrade_queue_data(QueueData& data);

// Interrupted items back to QUEUED (or CANCELLED when a cancel was asked); answers how many.
std::size_t repair_interrupted_items(QueueData& data, std::uint64_t now);

}  // namespace tarvoni::hook_queue
