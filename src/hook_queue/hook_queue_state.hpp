#pragma once
// The hook queue's managed state: the queue data, the live worker runs, the dispatcher's wake-up
// sender and the host, each behind its own lock. Until the start-up restore has run it holds the
// defaults without a file, no host and no wake-up sender.
//
// Lock order: queue data before the processing budget's lock; live runs before a run's
// cancel-sent flag. The queue data and live runs go on with their data even when a holder failed
// part-way (lock_even_if_broken).
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/wake_channel.hpp"
#include "core/guarded.hpp"
#include "hook_queue/queue_data.hpp"
#include "platform/process.hpp"

namespace tarvoni::hook_queue {

class HookQueueHost;

// The worker of a running item, shared by the live run, the watcher and the cancel watchdogs:
// whoever first sees it end (or ends it) takes it out, so its handles are released once.
using ProcessCell = Guarded<std::optional<platform::Process>>;

struct HookLiveRun {
  std::shared_ptr<ProcessCell> process;
  std::shared_ptr<Guarded<bool>> cancel_sent;
  platform::WritePipe stdin_pipe;  // carries "cancel"; closed when the entry goes
};

struct HookQueueState {
  HookQueueState() = default;
  HookQueueState(const HookQueueState&) = delete;
  HookQueueState& operator=(const HookQueueState&) = delete;
  // Wakes the dispatcher, which then finds the state gone and ends (it may be sleeping without a
  // deadline).
  ~HookQueueState();

  // Set once by the stop (the program's end, a test's tear-down): nothing starts any more, the
  // dispatcher ends at its next wake-up and a run that ends leaves its item for the next restore.
  std::atomic<bool> stopping{false};

  Guarded<QueueData> queue;
  Guarded<std::map<std::string, HookLiveRun>> live_runs;
  Guarded<std::optional<app::WakeSender>> wake;
  Guarded<std::shared_ptr<HookQueueHost>> host;
};

// The host once the restore has stored it; nothing before (or with a broken lock).
std::shared_ptr<HookQueueHost> hook_queue_host(HookQueueState& state);

// One wake-up for the dispatcher (nothing before the restore).
void wake_hook_dispatcher(HookQueueState& state);

}  // namespace tarvoni::hook_queue
