#pragma once
// The dashboard clip job: at most one at a time, holding a Dashboard slot of the processing budget
// while it runs. Its worker's events reach the interface as "worker-event", its other lines as
// "worker-log"; the monitor thread notices the end of the worker, clears the job (which gives the
// slot back) and, when the worker left no final event, tells the interface that the job failed.
//
// The app handle and the states must outlive the job's threads (the monitor and both readers);
// WorkerState::threads counts them.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/app_handle.hpp"
#include "app/processing_budget.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "processing/clip_job_run.hpp"
#include "processing/processing_state.hpp"
#include "processing/worker_state.hpp"

namespace tarvoni::processing {

// What a dashboard job works with.
struct DashboardJobContext {
  app::AppHandle& app;
  std::shared_ptr<WorkerState> worker;
  std::shared_ptr<ProcessingState> processing;
  std::shared_ptr<app::ProcessingBudget> budget;
  WorkerSearch search = {};
};

// An http(s) address ("Invalid or unsupported video URL." otherwise); sets "source_preloaded" in
// object options. Answers the job id.
Result<std::string> start_job(const DashboardJobContext& context, const std::string& url, Json options,
                              std::optional<std::string> download_output_dir,
                              std::optional<std::string> render_output_dir);

// An existing local video file of a supported type. Answers the job id.
Result<std::string> start_local_job(const DashboardJobContext& context, const std::string& path, Json options,
                                    std::optional<std::string> download_output_dir,
                                    std::optional<std::string> render_output_dir);

Result<std::string> launch_job(const DashboardJobContext& context, JobSource source, Json options,
                               std::optional<std::string> download_output_dir,
                               std::optional<std::string> render_output_dir);

// The monitor's loop (run on its own thread by launch_job).
void monitor_worker_job(app::AppHandle& app, const std::string& job_id, WorkerState& worker,
                        ProcessingState& processing, FinalEventSlot& final_event);

}  // namespace tarvoni::processing
