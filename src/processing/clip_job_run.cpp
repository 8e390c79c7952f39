/*
 * Turns a source and its options into one running worker process and hands it to the caller.
 * run_job_worker checks the options, settles folders and tools, builds the arguments with
 * clip_job_arguments, starts the worker, sends it the AI configuration if there is one and
 * attaches the readers. ClipJobFlags carries the settled values between the two functions, so it
 * has to be filled before the arguments are built. A JobWorker is returned only once all of these
 * steps have succeeded.
 */
#include "processing/clip_job_run.hpp"

#include <utility>

#include "app/ai_config.hpp"
#include "app/folders.hpp"
#include "app/worker_folder_settings.hpp"
#include "contract/worker_request.hpp"
#include "core/random.hpp"
#include "processing/compute_settings.hpp"
#include "processing/job_options.hpp"
#include "processing/json_members.hpp"
#include "processing/resume_key.hpp"

namespace tarvoni::processing {

namespace fs = std::filesystem;

std::string new_job_id() { return "job_" + new_uuid_v4_simple(); }

std::vector<std::string> clip_job_arguments(const JobSource& source, const Json& options, const ClipJobFlags& flags) {
  const JobOptionValues values = read_job_option_values(options);
  contract::WorkerRequest request("");
  // Tells the worker whether a configuration line will come on its input. run_job_worker writes
  // that line under the same flag, and the two have to stay in step.
  request.set_switch("--ai-config-stdin", flags.send_ai_config);
  if (source.kind == JobSource::Kind::Url)
    request.set("--url", source.url);
  else
    request.set("--input-path", source.path.string());
  request.set("--job-id", flags.job_id)
      .set("--output-dir", flags.render_dir)
      .set("--temp-dir", flags.temp_dir)
      .set("--model-dir", flags.model_dir)
      .set("--ffmpeg", flags.ffmpeg)
      .set("--ffprobe", flags.ffprobe)
      .set("--clip-count", std::to_string(values.clip_count))
      .set("--clip-duration", std::to_string(values.clip_duration))
      .set("--options-json", flags.options_text);
  if (values.highlight_reel) {
    // When the options hold no text for highlight_inputs, an empty JSON array is passed, so the
    // flag still has a value.
    request.set_switch("--highlight-reel")
        .set("--highlight-inputs", text_member(options, "highlight_inputs").value_or("[]"));
    const Json* shorts = json_member(options, "highlight_shorts");
    // Only a JSON true turns the switch on; the text "true" or the number 1 counts as off.
    request.set_switch("--highlight-shorts", shorts && shorts->is_boolean() && shorts->get<bool>());
    static constexpr std::pair<const char*, const char*> kTextFlags[] = {
        {"highlight_music", "--highlight-music"},
        {"highlight_selection", "--highlight-selection"},
        {"highlight_background_music", "--background-music"},
        {"highlight_intro", "--intro"},
    };
    for (const auto& [key, flag] : kTextFlags) request.set_if(flag, text_member(options, key));
  }
  if (source.kind == JobSource::Kind::Url) request.set_if("--download-output-dir", flags.download_dir);
  return request.to_argv();
}

Result<JobWorker> run_job_worker(app::AppHandle& app, JobRunRequest request) {
  const Json& options = request.options;
  // Runs before the folders below are created and the worker is started, so refused options leave
  // neither behind.
  TRY_STATUS(validate_job_options(options));
  // The key is taken from the options as given and selects the temp folder further down, so runs
  // with the same key share that folder although each has its own job id. The worker receives the
  // options as ytdlp_settings returns them.
  const std::string resume_key = TRY(job_resume_key(options));
  const std::string options_text = to_compact_json(app::ytdlp_settings(app, options));

  ClipJobFlags flags;
  flags.job_id = new_job_id();
  flags.options_text = options_text;

  const fs::path app_data = TRY(app::app_data_dir_path());
  const fs::path output_root = TRY(app::output_root_dir());
  const fs::path render_dir =
      TRY(app::resolve_output_dir(app, request.render_output_dir, output_root, app::kRenderFolderLabel));
  if (request.source.kind == JobSource::Kind::Url) {
    const fs::path download_dir = TRY(app::resolve_output_dir(
        app, request.download_output_dir, output_root / app::kDownloadsFolderName, app::kDownloadFolderLabel));
    flags.download_dir = download_dir.string();
  }
  const fs::path temp_dir = resume_cache_dir(app_data, resume_key);
  const fs::path model_dir = app_data / "models";
  TRY_STATUS(app::create_dir_all(temp_dir));
  TRY_STATUS(app::create_dir_all(render_dir));
  TRY_STATUS(app::create_dir_all(model_dir));
  flags.render_dir = render_dir.string();
  flags.temp_dir = temp_dir.string();
  flags.model_dir = model_dir.string();

  flags.ffmpeg = resource_tool_or_name(app, kFfmpegToolName, request.search);
  flags.ffprobe = resource_tool_or_name(app, kFfprobeToolName, request.search);

  WorkerCommand worker = TRY(worker_command(app, request.search));
  app::gpu_runtime_dir(worker.command, app_data);
  TRY_STATUS(apply_compute_settings(worker.command, options));

  const Json ai_config = app::worker_ai_config(app);
  // With a null configuration neither the switch nor the line is sent.
  flags.send_ai_config = !ai_config.is_null();

  SupervisedWorker started = TRY(start_supervised_worker(
      std::move(worker), clip_job_arguments(request.source, options, flags), "Unable to start worker: "));
  platform::Process& process = started.process;

  // From here every way out drops the job handle, which ends the worker.
  auto stdin_pipe = process.take_stdin();
  if (!stdin_pipe) return fail("Unable to control worker.");

  if (flags.send_ai_config) {
    // One line; the secret goes nowhere else (not the command line, not a log, not an error).
    if (!stdin_pipe->write_all(to_compact_json(ai_config) + "\n")) {
      end_started_worker(started);
      return fail("Konfigurasi AI gagal dikirim ke worker.");
    }
  }

  auto stdout_pipe = process.take_stdout();
  if (!stdout_pipe) return fail("Unable to read worker output.");
  auto stderr_pipe = process.take_stderr();
  if (!stderr_pipe) return fail("Unable to read worker errors.");

  // The readers take over both output pipes, which is why a missing one is ruled out first; the
  // event handler and thread token move out of the request here as well.
  WorkerReaders readers = TRY(spawn_worker_readers(std::move(*stdout_pipe), std::move(*stderr_pipe),
                                                   make_event_sink(app, std::move(request.event_handler)),
                                                   make_log_sink(app), std::move(request.thread_token)));

  // Values are matched to JobWorker's members by position, so a change of the members there needs
  // the same change here. The guard gets the job id that also went onto the command line, so both
  // refer to the same job.
  return JobWorker{PartialResultGuard(render_dir, flags.job_id),
                   std::move(process),
                   flags.job_id,
                   std::move(readers.final_event),
                   std::move(readers.stderr_tail),
                   std::move(started.job),
                   std::move(*stdin_pipe)};
}

}  // namespace tarvoni::processing
