#pragma once
// One-shot worker runs: the worker started for a short task that prints one JSON result and ends.
// The worker gets the null device as standard input and both output streams are read to their
// end while it runs. Each run is kill-on-close: it runs under a job of its own, which ends with
// the run (whatever the worker left behind goes with it), at the mode's time limit, or when the
// program shuts down. One-shot runs enter no registry label of their own.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <string_view>
#include <vector>

#include "app/app_handle.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "platform/process.hpp"
#include "processing/worker_launch.hpp"

namespace tarvoni::processing {

// The worker command with the one-shot stream settings and its working folder applied.
platform::ProcessOptions oneshot_options(WorkerCommand worker);

// How long a one-shot mode may run. Network work (playlists, probes of an address) gets two
// minutes, local probes and tool checks one, a CapCut draft and the removal of a GPU tool two, the
// GPU benchmark ten, the smart-layout preview (which may fetch and analyse a whole source) twenty;
// a mode not named here five.
std::chrono::milliseconds oneshot_time_limit(std::string_view mode_flag);
// The limit of the first mode flag found in a worker command line.
std::chrono::milliseconds oneshot_time_limit_of(const std::vector<std::string>& argv);

// Tests: every one-shot limit is `limit` while this lives.
class OneShotLimitOverride {
 public:
  explicit OneShotLimitOverride(std::chrono::milliseconds limit);
  ~OneShotLimitOverride();
  OneShotLimitOverride(const OneShotLimitOverride&) = delete;
  OneShotLimitOverride& operator=(const OneShotLimitOverride&) = delete;
};

// Starts the prepared command and collects both streams and the exit status, within the time
// limit of its mode. The message is the system's error text when the process cannot be started
// or read, "timed out after N seconds" when it ran out of time. `stdin_bytes`, when not empty, is
// written to the worker's standard input (then a pipe), which is closed after it.
Result<platform::ProcessOutput> run_oneshot(platform::ProcessOptions options, std::string_view stdin_bytes = {});

// True for the error of a run that was stopped at its time limit.
bool oneshot_timed_out(std::string_view error);
// The message of a run that delivered no output: `start_failure_prefix` followed by the system's
// error text when it could not be started or read. A run stopped at its time limit did start, so
// for a prefix "<step> gagal dimulai: " it reads "<step> terlalu lama dan dihentikan setelah N
// detik." instead.
std::string oneshot_failure_text(std::string_view start_failure_prefix, std::string_view error);

// A one-shot run read by its caller as it goes: owns the run's job, ends it when the limit has
// passed (from a thread of its own) or when dropped.
class OneShotDeadline {
 public:
  OneShotDeadline(platform::JobHandle job, std::chrono::milliseconds limit);
  ~OneShotDeadline();
  OneShotDeadline(const OneShotDeadline&) = delete;
  OneShotDeadline& operator=(const OneShotDeadline&) = delete;
  // True when the run was ended for running out of time.
  bool passed() const;
  std::chrono::milliseconds limit() const { return limit_; }

 private:
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  bool passed_ = false;
  platform::JobHandle job_;
  std::chrono::milliseconds limit_;
  std::thread thread_;
};

// The standard error of a failed run as the caller reports it: decoded (invalid UTF-8 replaced)
// and trimmed; `fallback` when nothing is left (an empty fallback keeps the empty text).
std::string failed_run_message(std::string_view stderr_bytes, std::string_view fallback);

// Appends "--flag" and its value as two arguments.
void append_flag(platform::ProcessOptions& options, std::string_view flag, std::string value);

// A run through the generic one-shot mode: <mode flag> <extra args> --diagnostics-path <app data>
// [--ffmpeg <found ffmpeg>], with ZEDODAVIVIR_GPU_RUNTIME_DIR set. Exit code 0 answers the parsed
// result; any other code the trimmed standard error (possibly empty).
// Its answer from the captured output of the finished run.
Result<Json> read_worker_json_run(const platform::ProcessOutput& output);
Result<Json> run_worker_json(app::AppHandle& app, std::string_view mode_flag, const std::vector<std::string>& extra_args,
                             const WorkerSearch& search = {});

// The run shared by the probes that start the worker themselves: <worker> <flags>; a start failure
// answers `start_failure_prefix` and the system's error text; exit code 0 answers the parsed
// result; any other code the trimmed standard error, else `fallback`.
// Its answer from the captured output of the finished run.
Result<Json> read_direct_oneshot_run(const platform::ProcessOutput& output, std::string_view fallback);
Result<Json> run_direct_oneshot(WorkerCommand worker, const std::vector<std::string>& flags,
                                std::string_view start_failure_prefix, std::string_view fallback);

}  // namespace tarvoni::processing
