#pragma once
// Stopping a running item's worker: "cancel" on its standard input, and a watchdog that ends it
// when it is still running 3 seconds later.
#include <memory>
#include <string_view>

#include "hook_queue/hook_queue_state.hpp"

namespace tarvoni::hook_queue {

class HookQueueHost;

// Nothing when the item has no live run. The caller holds no queue-data lock.
void send_hook_worker_cancel(const HookQueueHost& host, HookQueueState& state, std::string_view item_id);

// The watchdog's body: polls the cell; past the grace period ends the worker and waits for it.
void enforce_hook_worker_cancel(const std::shared_ptr<ProcessCell>& cell, std::chrono::milliseconds grace,
                                std::chrono::milliseconds poll);

}  // namespace tarvoni::hook_queue
