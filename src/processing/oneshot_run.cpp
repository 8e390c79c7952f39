#include "processing/oneshot_run.hpp"

#include "app/folders.hpp"
#include "app/worker_folder_settings.hpp"
#include "core/utf8.hpp"
#include "processing/worker_json_output.hpp"

namespace tarvoni::processing {

platform::ProcessOptions oneshot_options(WorkerCommand worker) {
  platform::ProcessOptions options = std::move(worker.command);
  if (worker.working_dir) options.working_dir = *worker.working_dir;
  options.stdin_mode = platform::Stdio::Null;
  options.stdout_mode = platform::Stdio::Pipe;
  options.stderr_mode = platform::Stdio::Pipe;
  options.kill_on_close = false;
  return options;
}

Result<platform::ProcessOutput> run_oneshot(platform::ProcessOptions options) {
  return platform::run_to_end(std::move(options));
}

std::string failed_run_message(std::string_view stderr_bytes, std::string_view fallback) {
  std::string message(trim_unicode(utf8_lossy(stderr_bytes)));
  if (message.empty()) return std::string(fallback);
  return message;
}

void append_flag(platform::ProcessOptions& options, std::string_view flag, std::string value) {
  options.argv.emplace_back(flag);
  options.argv.push_back(std::move(value));
}

Result<Json> run_worker_json(app::AppHandle& app, std::string_view mode_flag, const std::vector<std::string>& extra_args,
                             const WorkerSearch& search) {
  const auto data_dir = TRY(app::app_data_dir_path());
  auto worker = TRY(worker_command(app, search));
  auto options = oneshot_options(std::move(worker));
  options.argv.emplace_back(mode_flag);
  options.argv.insert(options.argv.end(), extra_args.begin(), extra_args.end());
  append_flag(options, "--diagnostics-path", data_dir.string());
  app::gpu_runtime_dir(options, data_dir);
  // Without a bundled ffmpeg the flag is left out: the worker then finds its own.
  if (auto ffmpeg = find_resource_tool(app, kFfmpegToolName, search)) append_flag(options, "--ffmpeg", ffmpeg->string());

  auto output = run_oneshot(std::move(options));
  if (!output) return fail("Unable to read worker status: " + output.error());
  if (!output->status.success()) return fail(failed_run_message(output->stderr_bytes, ""));
  return parse_worker_json_output(output->stdout_bytes, output->stderr_bytes);
}

Result<Json> run_direct_oneshot(WorkerCommand worker, const std::vector<std::string>& flags,
                                std::string_view start_failure_prefix, std::string_view fallback) {
  auto options = oneshot_options(std::move(worker));
  options.argv.insert(options.argv.end(), flags.begin(), flags.end());
  auto output = run_oneshot(std::move(options));
  if (!output) return fail(std::string(start_failure_prefix) + output.error());
  if (!output->status.success()) return fail(failed_run_message(output->stderr_bytes, fallback));
  return parse_worker_json_output(output->stdout_bytes, output->stderr_bytes);
}

}  // namespace tarvoni::processing
