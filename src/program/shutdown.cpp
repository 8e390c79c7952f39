#include "program/shutdown.hpp"

#include <algorithm>

#include "hook_queue/dispatcher.hpp"
#include "platform/process.hpp"
#include "multistream/multistream_state.hpp"
#include "processing/prefetch_state.hpp"
#include "processing/worker_state.hpp"

namespace tarvoni::program {

namespace {

using Clock = std::chrono::steady_clock;

std::chrono::milliseconds left(Clock::time_point deadline) {
  return std::max(std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()));
}

}  // namespace

bool end_background_work(commands::CommandDispatcher& dispatcher, states::ManagedStates& states,
                         std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  dispatcher.stop_taking();
  // The hook queue starts nothing more (its dispatcher would otherwise answer a run's end by
  // starting the next item).
  if (states.hook_queue) hook_queue::begin_hook_queue_stop(*states.hook_queue);

  // Every worker, one-shot run and prefetch ends with its job; nothing new starts from here on.
  // Pipes close with their writers, so readers and waiting tasks return.
  const bool jobs_ended = platform::end_every_job(left(deadline) / 2);

  // The dashboard job's record goes, so its monitor stops at its next look; the prefetch entries
  // go with their cancel flags set.
  if (states.worker) {
    if (auto job = states.worker->job.lock()) (*job)->reset();
  }
  if (states.prefetch) {
    if (auto flags = states.prefetch->cancel_flags->lock())
      for (auto& [_, flag] : **flags) flag->store(true);
    if (auto running = states.prefetch->running->lock()) (*running)->clear();
  }

  const bool calls_done = dispatcher.wait_idle(left(deadline));
  const bool job_threads_done = !states.worker || states.worker->threads->wait_idle(left(deadline));
  const bool manager_threads_done = !states.multistream || states.multistream->threads->wait_idle(left(deadline));
  const bool hook_queue_done = !states.hook_queue || hook_queue::stop_hook_queue(*states.hook_queue, left(deadline));
  return jobs_ended && calls_done && job_threads_done && manager_threads_done && hook_queue_done;
}

}  // namespace tarvoni::program
