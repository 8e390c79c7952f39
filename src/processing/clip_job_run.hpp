#pragma once
// One run of the processing worker over one source (an address or a local video file): checks
// the options, fixes the job id, folders, tools and environment, starts the worker inside a job
// handle of its own, hands it the AI configuration on its standard input and starts the readers.
// Used by the dashboard clip job and the hook queue.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/app_handle.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "platform/process.hpp"
#include "processing/partial_results.hpp"
#include "processing/worker_launch.hpp"
#include "processing/worker_output_relay.hpp"
#include "processing/worker_run.hpp"

namespace tarvoni::processing {

struct JobSource {
  enum class Kind { Url, LocalPath };
  Kind kind = Kind::Url;
  std::string url;             // as the user gave it (tested by the caller)
  std::filesystem::path path;  // canonical

  static JobSource from_url(std::string address) { return {Kind::Url, std::move(address), {}}; }
  static JobSource from_local_path(std::filesystem::path canonical) {
    return {Kind::LocalPath, {}, std::move(canonical)};
  }
};

// A started run. Dropping it closes the worker's input, then the job handle (ending the worker
// and everything it started, if still running), then the process handle.
struct JobWorker {
  // Destroyed last: removes the job's partial result folder once the worker has been ended.
  PartialResultGuard partial;
  platform::Process process;  // its output and error belong to the readers
  std::string job_id;
  std::shared_ptr<FinalEventSlot> final_event;
  std::shared_ptr<StderrTail> stderr_tail;
  platform::JobHandle job;
  platform::WritePipe stdin_pipe;  // open: control lines go here
};

struct JobRunRequest {
  JobSource source;
  Json options;
  std::optional<std::string> download_output_dir;  // ignored for a local source
  std::optional<std::string> render_output_dir;
  // The caller's receiver of events; without one they go to the interface as "worker-event".
  std::optional<WorkerEventSink> event_handler;
  // Held by both reader threads until they end.
  std::shared_ptr<void> thread_token;
  WorkerSearch search;
};

// "job_" and the 32 hexadecimal digits of a new version-4 UUID.
std::string new_job_id();

// The worker's flags after the leading arguments, in their fixed order (exposed for tests).
struct ClipJobFlags {
  bool send_ai_config = false;
  std::string job_id;
  std::string render_dir, temp_dir, model_dir, ffmpeg, ffprobe, options_text;
  std::optional<std::string> download_dir;
};
std::vector<std::string> clip_job_arguments(const JobSource& source, const Json& options, const ClipJobFlags& flags);

Result<JobWorker> run_job_worker(app::AppHandle& app, JobRunRequest request);

}  // namespace tarvoni::processing
