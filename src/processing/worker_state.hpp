#pragma once
// The one running dashboard clip job, or none, behind one lock. Its standard output and error
// belong to the job's reader threads.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/processing_budget.hpp"
#include "core/guarded.hpp"
#include "platform/process.hpp"
#include "processing/job_thread_tally.hpp"
#include "processing/partial_results.hpp"

namespace tarvoni::processing {

// Dropping it closes the worker's input, then the job handle (which ends the worker's process
// group), then the process handle, and only then gives the processing slot back, so a slot is
// never free while its worker may still run, and last removes the job's partial result folder
// (nothing is left of a completed job). Members are destroyed in reverse order.
struct ActiveJob {
  PartialResultGuard partial;  // removes an unfinished result folder after the worker has ended
  app::ProcessingSlot slot;
  platform::Process process;
  platform::JobHandle job;
  platform::WritePipe stdin_pipe;
  std::string job_id;
};

// The job's clocks. Fixed in the program; tests shorten them.
struct DashboardJobTiming {
  std::chrono::milliseconds monitor_period{250};
  std::chrono::milliseconds cancel_grace{3000};
  std::chrono::milliseconds cancel_poll{100};
  // How long the monitor, having seen the worker exit, lets the output reader drain what the
  // worker wrote before it looks for a final event.
  std::chrono::milliseconds output_drain_limit{2000};
};

struct WorkerState {
  Guarded<std::optional<ActiveJob>> job;  // empty at start-up
  DashboardJobTiming timing;
  // The readers and the monitor of every dashboard job launched from this state.
  std::shared_ptr<JobThreadTally> threads = std::make_shared<JobThreadTally>();
};

}  // namespace tarvoni::processing
