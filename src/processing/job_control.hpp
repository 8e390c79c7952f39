#pragma once
// Acting on the running dashboard job through its worker's standard input: cancelling it, and
// answering the worker's analysis-decision request.
#include <string>

#include "app/app_handle.hpp"
#include "core/result.hpp"
#include "processing/processing_state.hpp"
#include "processing/worker_state.hpp"

namespace tarvoni::processing {

// Writes "cancel", gives the worker its grace period, terminates it if it still runs, clears the
// job and sends "job_cancelled". Success without effect when no job is stored; "Job is no longer
// active." when another job is.
Status cancel_job(app::AppHandle& app, WorkerState& worker, ProcessingState& processing, const std::string& job_id);

// Writes {"choice":…,"command":"analysis_decision","id":…} and a line feed to the job's worker.
Status submit_analysis_decision(WorkerState& worker, const std::string& job_id, const std::string& decision_id,
                                const std::string& choice);

}  // namespace tarvoni::processing
