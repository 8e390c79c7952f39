#pragma once
// The event sink of one item run: each JSON event the worker prints moves the item (stage,
// progress, message, AI review, source, clip, metadata and output paths) and decides which
// hook-queue event the interface receives. The run's outcome is read by the watcher, not here.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/guarded.hpp"
#include "core/json.hpp"
#include "processing/worker_output_relay.hpp"

namespace tarvoni::hook_queue {

class HookQueueHost;
struct HookQueueState;

struct HookEventSink {
  std::string item_id;
  std::optional<std::string> job_id;  // the first textual "job_id" seen
  std::shared_ptr<HookQueueState> state;
  std::shared_ptr<HookQueueHost> host;
  Guarded<std::optional<std::chrono::steady_clock::time_point>> last_job_event;
  std::uint32_t attempt = 0;
  // Under the queue-data lock: when the sink last saved the queue, and whether a change of the
  // item still waits for a save.
  std::optional<std::chrono::steady_clock::time_point> last_save;
  bool save_pending = false;
};

std::shared_ptr<HookEventSink> make_hook_event_sink(std::shared_ptr<HookQueueHost> host,
                                                    std::shared_ptr<HookQueueState> state, std::string item_id,
                                                    std::uint32_t attempt);

// The sink as the worker's output reader calls it.
processing::WorkerEventSink as_worker_event_sink(std::shared_ptr<HookEventSink> sink);

void apply_hook_worker_event(HookEventSink& sink, const Json& event);

// Saves what the sink changed and has not saved yet (takes the queue-data lock).
void save_pending_hook_changes(HookEventSink& sink);

}  // namespace tarvoni::hook_queue
