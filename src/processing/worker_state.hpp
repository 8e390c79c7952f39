#pragma once
// The one running dashboard clip job, or none, behind one lock. Its standard output and error
// belong to the job's reader threads.
#include <optional>
#include <string>

#include "app/processing_budget.hpp"
#include "core/guarded.hpp"
#include "platform/process.hpp"

namespace tarvoni::processing {

// Dropping it closes the pipe and the job handle (which ends the worker's process group) and
// gives the processing slot back.
struct ActiveJob {
  platform::Process process;
  std::string job_id;
  platform::WritePipe stdin_pipe;
  platform::JobHandle job;
  app::ProcessingSlot slot;
};

struct WorkerState {
  Guarded<std::optional<ActiveJob>> job;  // empty at start-up
};

}  // namespace tarvoni::processing
