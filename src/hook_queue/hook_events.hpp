#pragma once
// The "multistream-hook-queue" event in its five forms (snapshot, control, job, removed,
// progress) and the snapshot record the snapshot command answers. Each event increments the
// queue's `seq` right before it is built; callers hold the queue-data lock, so events leave in
// the order of their `seq`, one apart.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/processing_budget.hpp"
#include "core/json.hpp"
#include "hook_queue/queue_data.hpp"

namespace tarvoni::hook_queue {

class HookQueueHost;

struct HookQueueSnapshot {
  std::uint64_t seq = 0;
  bool paused = false;
  std::uint32_t concurrency = 0;
  bool has_settings = false;
  app::BudgetSnapshot budget;
  std::vector<HookQueueItem> items;

  // Members and item fields in their declared order (the command's answer).
  OrderedJson to_json() const;
};

HookQueueSnapshot make_hook_snapshot(const QueueData& data, const app::BudgetSnapshot& budget);

// The snapshot command's answer text: compact, declared order.
std::string serialize_hook_queue_snapshot(const HookQueueSnapshot& snapshot);

// The restore's one snapshot event ("type": "snapshot"); increments seq.
void emit_hook_snapshot_event(const HookQueueHost& host, QueueData& data);
// Nothing when no item has the id.
void emit_hook_job_event(const HookQueueHost& host, QueueData& data, std::string_view id, std::string_view event);
// Nothing for an empty list.
void emit_hook_removed_event(const HookQueueHost& host, QueueData& data, const std::vector<std::string>& ids);
// Nothing when no item has the id.
void emit_hook_progress_event(const HookQueueHost& host, QueueData& data, std::string_view id);
// Always; reads the budget inside the caller's queue-data lock.
void emit_hook_control_event(const HookQueueHost& host, QueueData& data);

// The per-run progress throttle: true (recording `now`) when nothing is recorded yet or at
// least `interval` has passed since the recorded instant.
bool hook_progress_due(std::optional<std::chrono::steady_clock::time_point>& last,
                       std::chrono::steady_clock::time_point now, std::chrono::milliseconds interval);

}  // namespace tarvoni::hook_queue
