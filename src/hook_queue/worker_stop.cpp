/*
 * Ends a live worker in two steps, first by asking and then by force. send_hook_worker_cancel
 * writes the request and starts a detached thread, which runs enforce_hook_worker_cancel on the
 * shared process cell. An emptied cell is the sign that the process has been dealt with, so
 * whoever holds the cell must test for a value under its lock.
 */
#include "hook_queue/worker_stop.hpp"

#include <system_error>
#include <thread>

#include "hook_queue/hook_queue_host.hpp"

namespace tarvoni::hook_queue {

void send_hook_worker_cancel(const HookQueueHost& host, HookQueueState& state, std::string_view item_id) {
  std::shared_ptr<ProcessCell> cell;
  {
    auto runs = state.live_runs.lock_even_if_broken();
    auto it = runs->find(std::string(item_id));
    if (it == runs->end()) return;
    HookLiveRun& run = it->second;
    // The flag goes up before the request is written, so it is already set when the worker reacts
    // to the cancel.
    if (auto flag = run.cancel_sent->lock()) **flag = true;
    (void)run.stdin_pipe.write_all("cancel\n");  // errors are not reported: the watchdog ends it anyway
    cell = run.process;
  }
  const auto grace = host.timing().cancel_grace;
  const auto poll = host.timing().cancel_poll;
  try {
    // The thread may outlive this call, so it takes its own copies of the cell and the times
    // instead of the references, and holds the token from enter() until it ends.
    std::thread([cell, grace, poll, token = host.threads()->enter()] {
      enforce_hook_worker_cancel(cell, grace, poll);
    }).detach();
  } catch (const std::system_error&) {
    // Without a watchdog, end the worker now rather than let one that ignores "cancel" run on.
    if (auto held = cell->lock(); held && (*held)->has_value()) {
      (void)(**held)->terminate();
      (void)(**held)->wait();
      (*held)->reset();
    }
  }
}

void enforce_hook_worker_cancel(const std::shared_ptr<ProcessCell>& cell, std::chrono::milliseconds grace,
                                std::chrono::milliseconds poll) {
  const auto deadline = std::chrono::steady_clock::now() + grace;
  for (;;) {
    {
      auto held = cell->lock();
      if (!held || !(*held)->has_value()) return;
      platform::Process& process = **(*held);
      auto status = process.try_wait();
      // A failed query is treated like an exit: the cell is emptied and the watch stops. The check
      // comes before the deadline, so a worker that ended in time is not terminated.
      if (!status || *status) {
        (*held)->reset();
        return;
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        (void)process.terminate();
        (void)process.wait();
        (*held)->reset();
        return;
      }
    }
    // The cell's lock is released by now, so others can reach the process between polls. The end
    // by force comes at the first poll at or after the deadline.
    std::this_thread::sleep_for(poll);
  }
}

}  // namespace tarvoni::hook_queue
