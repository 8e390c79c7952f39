/*
 * Fits the dashboard job's functions to the one result type of its commands, a JSON value or an
 * error. Starting a job yields its id, acting on a job yields JSON null, and errors are passed on.
 * The worker and processing pointers of the context are dereferenced without a check, so both must
 * be set.
 */
#include "processing/dashboard_job_commands.hpp"

#include <utility>

#include "processing/job_control.hpp"

namespace tarvoni::processing {

namespace {

Result<Json> as_json(Result<std::string> job_id) {
  if (!job_id) return fail(std::move(job_id).error());
  return Json(std::move(*job_id));
}

Result<Json> as_null(Status status) {
  if (!status) return fail(std::move(status).error());
  return Json(nullptr);
}

}  // namespace

Result<Json> start_job_command(const DashboardJobContext& context, const std::string& url, Json options,
                               std::optional<std::string> download_output_dir,
                               std::optional<std::string> render_output_dir) {
  return as_json(
      start_job(context, url, std::move(options), std::move(download_output_dir), std::move(render_output_dir)));
}

Result<Json> start_local_job_command(const DashboardJobContext& context, const std::string& path, Json options,
                                     std::optional<std::string> download_output_dir,
                                     std::optional<std::string> render_output_dir) {
  return as_json(
      start_local_job(context, path, std::move(options), std::move(download_output_dir), std::move(render_output_dir)));
}

// Null does not prove that a job was stopped: cancel_job also succeeds when none is stored.
Result<Json> cancel_job_command(const DashboardJobContext& context, const std::string& job_id) {
  return as_null(cancel_job(context.app, *context.worker, *context.processing, job_id));
}

// Null means that the line was written to the worker's input, not that the worker has acted on it.
Result<Json> submit_analysis_decision_command(const DashboardJobContext& context, const std::string& job_id,
                                              const std::string& decision_id, const std::string& choice) {
  return as_null(submit_analysis_decision(*context.worker, job_id, decision_id, choice));
}

}  // namespace tarvoni::processing
