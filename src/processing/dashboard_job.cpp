#include "processing/dashboard_job.hpp"

#include <system_error>
#include <thread>
#include <utility>

#include "app/folders.hpp"
#include "app/job_sources.hpp"
#include "core/url.hpp"
#include "processing/job_options.hpp"
#include "processing/process_registry.hpp"

namespace tarvoni::processing {

namespace fs = std::filesystem;

namespace {

// The host's own ending of a job, written like the worker's (its code beside the message).
Json monitor_failure_event(const std::string& job_id, const Error& error) {
  return Json{{"code", error_code_name(error.code())},
              {"job_id", job_id},
              {"message", error.message()},
              {"stage", "failed"},
              {"type", "job_failed"}};
}

// Drops the job (ending its worker and giving the slot back) and removes its label.
void clear_job(std::optional<ActiveJob>& stored, ProcessingState& processing, const std::string& job_id) {
  stored.reset();
  unregister_processing(processing, worker_label(job_id));
}

}  // namespace

Result<std::string> start_job(const DashboardJobContext& context, const std::string& url, Json options,
                              std::optional<std::string> download_output_dir,
                              std::optional<std::string> render_output_dir) {
  if (!is_http_url(url)) return fail(ErrorCode::invalid_input, "Invalid or unsupported video URL.");
  if (options.is_object()) options["source_preloaded"] = true;
  return launch_job(context, JobSource::from_url(url), std::move(options), std::move(download_output_dir),
                    std::move(render_output_dir));
}

Result<std::string> start_local_job(const DashboardJobContext& context, const std::string& path, Json options,
                                    std::optional<std::string> download_output_dir,
                                    std::optional<std::string> render_output_dir) {
  std::error_code error;
  const fs::path canonical = path.empty() ? fs::path() : fs::canonical(fs::path(path), error);
  if (path.empty() || error) return fail("Local video file is unavailable.");
  if (!is_supported_video(canonical)) return fail(ErrorCode::invalid_input, "Unsupported local video file.");
  // Its clips' editor opens this source again, after a restart too. A list that cannot be written
  // only means the source is linked again then.
  (void)app::remember_job_source(canonical);
  return launch_job(context, JobSource::from_local_path(canonical), std::move(options), std::move(download_output_dir),
                    std::move(render_output_dir));
}

Result<std::string> launch_job(const DashboardJobContext& context, JobSource source, Json options,
                               std::optional<std::string> download_output_dir,
                               std::optional<std::string> render_output_dir) {
  WorkerState& worker = *context.worker;
  ProcessingState& processing = *context.processing;
  TRY_STATUS(validate_job_options(options));
  {
    auto stored = worker.job.lock();
    if (!stored) return fail(std::string(kWorkerStateUnavailable));
    if ((*stored)->has_value()) return fail(ErrorCode::already_running, "A job is already running.");
  }

  if (auto root = app::output_root_dir()) sweep_stale_partial_results_once(*root);

  app::ProcessingSlot slot = TRY(
      app::acquire_processing_slot(context.budget, app::SlotKind::Dashboard, std::string(app::kDashboardSlotLabel)));

  // One token for the job's three threads; the monitor takes its copy below.
  std::shared_ptr<void> threads = worker.threads->enter();
  JobRunRequest request{
      std::move(source), std::move(options), std::move(download_output_dir), std::move(render_output_dir), std::nullopt,
      threads,           context.search};
  JobWorker run = TRY(run_job_worker(context.app, std::move(request)));
  const std::string job_id = run.job_id;
  const std::string label = worker_label(job_id);

  if (auto registered = register_processing(processing, label); !registered) return fail(registered.error());

  ActiveJob active{std::move(run.partial), std::move(slot),           std::move(run.process),
                   std::move(run.job),     std::move(run.stdin_pipe), job_id};
  std::shared_ptr<FinalEventSlot> final_event = std::move(run.final_event);
  run.stderr_tail.reset();  // nothing reads it for a dashboard job
  {
    auto stored = worker.job.lock();
    if (!stored) {
      // `active` is dropped on the way out: the worker ends and the slot goes back.
      unregister_processing(processing, label);
      return fail(std::string(kWorkerStateUnavailable));
    }
    (*stored)->emplace(std::move(active));
  }

  try {
    std::thread([&app = context.app, job_id, worker_state = context.worker, processing_state = context.processing,
                 final_event, threads] {
      monitor_worker_job(app, job_id, *worker_state, *processing_state, *final_event);
    }).detach();
  } catch (const std::system_error& error) {
    // Nothing would ever clear the job: clear it now.
    if (auto stored = worker.job.lock(); stored && (*stored)->has_value() && (**stored)->job_id == job_id)
      clear_job(**stored, processing, job_id);
    return fail(std::string("Unable to monitor worker: ") + error.what());
  }
  return job_id;
}

void monitor_worker_job(app::AppHandle& app, const std::string& job_id, WorkerState& worker,
                        ProcessingState& processing, FinalEventSlot& final_event) {
  for (;;) {
    std::this_thread::sleep_for(worker.timing.monitor_period);
    auto stored = worker.job.lock();
    if (!stored) return;
    std::optional<ActiveJob>& job = **stored;
    if (!job || job->job_id != job_id) return;

    auto status = job->process.try_wait();
    if (status && !*status) continue;  // still running

    clear_job(job, processing, job_id);
    if (!status) {
      (void)app.emit_all(kWorkerEventName,
                         monitor_failure_event(job_id, status.error().context("Unable to monitor worker: ")));
      return;
    }
    // The worker has exited, but its last lines may still be in the pipe: let the output reader
    // drain them (clearing the job above ended anything else holding the pipe) before judging
    // whether a final event was seen.
    (void)final_event.wait_output_ended(worker.timing.output_drain_limit);
    bool has_final = false;
    if (auto record = final_event.record.lock()) has_final = (*record)->has_value();
    if (!has_final) {
      (void)app.emit_all(kWorkerEventName,
                         monitor_failure_event(job_id, Error("Processing worker stopped before completion (" +
                                                             worker_exit_status_text(**status) + ").")));
    }
    return;
  }
}

}  // namespace tarvoni::processing
