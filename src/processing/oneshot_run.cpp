/*
 * Builds, runs and reads short worker tasks. run_worker_json and run_direct_oneshot both prepare
 * the command with oneshot_options, add their arguments, let run_oneshot apply the time limit
 * found in them, and leave the captured output to a read function that parses JSON after a
 * successful exit and otherwise reports standard error. They differ in the arguments added and in
 * how a start failure is worded. OneShotDeadline serves callers that read the output themselves
 * and need a limit as well.
 */
#include "processing/oneshot_run.hpp"

#include <atomic>
#include <utility>

#include "app/folders.hpp"
#include "app/worker_folder_settings.hpp"
#include "core/utf8.hpp"
#include "processing/worker_json_output.hpp"

namespace tarvoni::processing {

namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;

struct ModeLimit {
  std::string_view flag;
  milliseconds limit;
};

constexpr ModeLimit kModeLimits[] = {
    {"--resolve-playlist", minutes(2)},     {"--probe-source-quality", minutes(2)},
    {"--channel-from-url", minutes(2)},     {"--detect-local-channel", minutes(1)},
    {"--local-thumbnail", minutes(1)},      {"--gpu-tools", minutes(1)},
    {"--diagnostics", minutes(1)},          {"--gpu-benchmark", minutes(10)},
    {"--smart-layout-preview", minutes(20)}, {"--capcut-draft", minutes(2)},
    {"--remove-gpu-tool", minutes(2)},
};
constexpr milliseconds kOtherModeLimit = minutes(5);

std::atomic<long long> limit_override_ms{0};  // 0: none

}  // namespace

milliseconds oneshot_time_limit(std::string_view mode_flag) {
  // A positive override beats the table for every mode, named or not.
  if (const long long forced = limit_override_ms.load(); forced > 0) return milliseconds(forced);
  for (const auto& mode : kModeLimits)
    if (mode.flag == mode_flag) return mode.limit;
  return kOtherModeLimit;
}

milliseconds oneshot_time_limit_of(const std::vector<std::string>& argv) {
  // The table only serves to recognise the flag here; the limit itself comes from
  // oneshot_time_limit, so an override counts too. With --gpu-benchmark among the arguments the
  // answer is ten minutes, with no known flag it is five.
  for (const auto& argument : argv)
    for (const auto& mode : kModeLimits)
      if (mode.flag == argument) return oneshot_time_limit(argument);
  return oneshot_time_limit("");
}

OneShotLimitOverride::OneShotLimitOverride(milliseconds limit) { limit_override_ms.store(limit.count()); }
OneShotLimitOverride::~OneShotLimitOverride() { limit_override_ms.store(0); }

platform::ProcessOptions oneshot_options(WorkerCommand worker) {
  platform::ProcessOptions options = std::move(worker.command);
  if (worker.working_dir) options.working_dir = *worker.working_dir;
  options.stdin_mode = platform::Stdio::Null;
  options.stdout_mode = platform::Stdio::Pipe;
  options.stderr_mode = platform::Stdio::Pipe;
  options.kill_on_close = true;
  return options;
}

Result<platform::ProcessOutput> run_oneshot(platform::ProcessOptions options, std::string_view stdin_bytes) {
  // Read before options is moved from below. The arguments must be complete by now, since the mode
  // flag among them picks the limit.
  const milliseconds limit = oneshot_time_limit_of(options.argv);
  if (!stdin_bytes.empty()) options.stdin_mode = platform::Stdio::Pipe;
  return platform::run_to_end(std::move(options), stdin_bytes, limit);
}

OneShotDeadline::OneShotDeadline(platform::JobHandle job, milliseconds limit) : job_(std::move(job)), limit_(limit) {
  // Started in the constructor body, when the mutex, flags and job it uses are all built.
  thread_ = std::thread([this] {
    std::unique_lock lock(mutex_);
    // The predicate covers a done_ set before the wait begins as well as spurious wake-ups; true
    // means the owner finished in time.
    if (wake_.wait_for(lock, limit_, [this] { return done_; })) return;
    passed_ = true;
    job_.close();
  });
}

OneShotDeadline::~OneShotDeadline() {
  {
    // The lock must be released before join, because the thread needs the mutex to wake and end.
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  wake_.notify_all();
  thread_.join();
  // After join the thread can no longer close the job, so the two calls never overlap. A run that
  // ended in time is closed only here.
  job_.close();
}

bool OneShotDeadline::passed() const {
  std::lock_guard lock(mutex_);
  return passed_;
}

bool oneshot_timed_out(std::string_view error) { return error.starts_with(platform::kTimedOutPrefix); }

std::string oneshot_failure_text(std::string_view start_failure_prefix, std::string_view error) {
  constexpr std::string_view kStartFailed = " gagal dimulai: ";
  // Any other error, or a prefix without the start-failure ending, is joined on unchanged.
  if (!oneshot_timed_out(error) || !start_failure_prefix.ends_with(kStartFailed))
    return std::string(start_failure_prefix) + std::string(error);
  // "timed out after 60 seconds" (or "1 second", "300 milliseconds"): the number and its unit.
  std::string_view limit = error.substr(platform::kTimedOutPrefix.size());
  const std::size_t space = limit.find(' ');
  const std::string_view number = limit.substr(0, space);
  const std::string_view unit = space == std::string_view::npos ? "" : limit.substr(space + 1);
  // The prefix "Probe gagal dimulai: " leaves "Probe", so 60 seconds give "Probe terlalu lama dan
  // dihentikan setelah 60 detik."
  const std::string step(start_failure_prefix.substr(0, start_failure_prefix.size() - kStartFailed.size()));
  return step + " terlalu lama dan dihentikan setelah " + std::string(number) +
         (unit.starts_with("millisecond") ? " milidetik." : " detik.");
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
  // The mode flag goes in ahead of the extra arguments because the first known flag found sets the
  // time limit.
  options.argv.emplace_back(mode_flag);
  options.argv.insert(options.argv.end(), extra_args.begin(), extra_args.end());
  append_flag(options, "--diagnostics-path", data_dir.string());
  app::gpu_runtime_dir(options, data_dir);
  // Without a bundled ffmpeg the flag is left out: the worker then finds its own.
  if (auto ffmpeg = find_resource_tool(app, kFfmpegToolName, search)) append_flag(options, "--ffmpeg", ffmpeg->string());

  auto output = run_oneshot(std::move(options));
  if (!output) return fail("Unable to read worker status: " + output.error());
  return read_worker_json_run(*output);
}

Result<Json> read_worker_json_run(const platform::ProcessOutput& output) {
  // With the empty fallback, a failed run that wrote nothing gives an error with an empty message.
  if (!output.status.success()) return fail(failed_run_message(output.stderr_bytes, ""));
  return parse_worker_json_output(output.stdout_bytes, output.stderr_bytes);
}

Result<Json> run_direct_oneshot(WorkerCommand worker, const std::vector<std::string>& flags,
                                std::string_view start_failure_prefix, std::string_view fallback) {
  auto options = oneshot_options(std::move(worker));
  options.argv.insert(options.argv.end(), flags.begin(), flags.end());
  auto output = run_oneshot(std::move(options));
  if (!output) return fail(oneshot_failure_text(start_failure_prefix, output.error()));
  return read_direct_oneshot_run(*output, fallback);
}

Result<Json> read_direct_oneshot_run(const platform::ProcessOutput& output, std::string_view fallback) {
  if (!output.status.success()) return fail(failed_run_message(output.stderr_bytes, fallback));
  return parse_worker_json_output(output.stdout_bytes, output.stderr_bytes);
}

}  // namespace tarvoni::processing
