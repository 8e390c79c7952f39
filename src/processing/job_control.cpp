/*
 * Acts on the stored dashboard job by writing lines to its worker's input. Both functions hold the
 * job lock from their lookup to their return, so the monitor thread cannot clear or replace the
 * job in between. After a cancel the monitor finds no job of its id and ends without sending a
 * failure event.
 */
#include "processing/job_control.hpp"

#include <chrono>
#include <thread>

#include "processing/process_registry.hpp"
#include "processing/worker_output_relay.hpp"

namespace tarvoni::processing {

namespace {

constexpr const char* kJobNoLongerActive = "Job is no longer active.";

// A failed look counts as not exited, so the caller keeps waiting until its deadline.
bool has_exited(platform::Process& process) {
  auto status = process.try_wait();
  return status && status->has_value();
}

}  // namespace

Status cancel_job(app::AppHandle& app, WorkerState& worker, ProcessingState& processing, const std::string& job_id) {
  auto stored = worker.job.lock();
  if (!stored) return fail(std::string(kWorkerStateUnavailable));
  std::optional<ActiveJob>& job = **stored;
  // With no job there is nothing to stop, and no event is sent.
  if (!job) return {};
  if (job->job_id != job_id) return fail(kJobNoLongerActive);

  // A worker that has closed its input is stopped all the same.
  (void)job->stdin_pipe.write_all("cancel\n");

  // A steady clock keeps the grace period right when the system time is changed.
  const auto deadline = std::chrono::steady_clock::now() + worker.timing.cancel_grace;
  while (std::chrono::steady_clock::now() < deadline) {
    if (has_exited(job->process)) break;
    std::this_thread::sleep_for(worker.timing.cancel_poll);
  }
  // Looks once more because the worker may have exited during the last sleep; only one seen still
  // running is terminated and waited for.
  auto last_look = job->process.try_wait();
  if (last_look && !*last_look) {
    (void)job->process.terminate();
    (void)job->process.wait();
  }
  // A failed look leaves the worker to its job handle, closed right here.
  job.reset();
  unregister_processing(processing, worker_label(job_id));
  (void)app.emit_all(kWorkerEventName, Json{{"job_id", job_id},
                                            {"message", "Processing cancelled."},
                                            {"progress", 0},
                                            {"stage", "cancelled"},
                                            {"type", "job_cancelled"}});
  return {};
}

Status submit_analysis_decision(WorkerState& worker, const std::string& job_id, const std::string& decision_id,
                                const std::string& choice) {
  // Checked before the lock, so a wrong choice is reported even when no job is running.
  if (choice != "off" && choice != "full" && choice != "lite") return fail("Pilihan analisis tidak valid.");
  auto stored = worker.job.lock();
  if (!stored) return fail(std::string(kWorkerStateUnavailable));
  std::optional<ActiveJob>& job = **stored;
  // Unlike cancelling, answering without a stored job is an error.
  if (!job || job->job_id != job_id) return fail(kJobNoLongerActive);
  // JSON escapes a line feed inside decision_id, so the one written afterwards is what ends the
  // message.
  const std::string line =
      to_compact_json(Json{{"choice", choice}, {"command", "analysis_decision"}, {"id", decision_id}});
  TRY_STATUS(job->stdin_pipe.write_all(line));
  TRY_STATUS(job->stdin_pipe.write_all("\n"));
  return {};
}

}  // namespace tarvoni::processing
