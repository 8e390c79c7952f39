#pragma once
// The clip job: one source in, the loudest moments out as clips of the requested length and
// ratio, each with a thumbnail, in a result folder with metadata.json. Reports its work as
// events; ends with exactly one of "job_completed", "job_failed" or "job_cancelled".
#include "worker/common/tool_runner.hpp"
#include "worker/protocol/control_reader.hpp"
#include "worker/protocol/event_writer.hpp"
#include "worker/protocol/worker_arguments.hpp"

namespace tarvoni::worker {

// Runs the job; answers the process exit code (0 completed or cancelled, 1 failed). The runner
// is shared with the control reader, whose "cancel" ends the running tool; the reader also holds
// the AI service configuration when the host sent one.
int run_clip_job(const WorkerArguments& args, ToolRunner& runner, EventWriter& events,
                 const ControlReader* control = nullptr);

}  // namespace tarvoni::worker
