#pragma once
// One-shot worker runs: the worker started for a short task that prints one JSON result and ends.
// The worker gets the null device as standard input, both output streams are read to their end
// while it runs, and the caller's thread waits for the exit without a time limit. One-shot runs
// get no job handle and enter no registry label of their own.
#include <string>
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

// Starts the prepared command and collects both streams and the exit status. The message is the
// system's error text when the process cannot be started or read.
Result<platform::ProcessOutput> run_oneshot(platform::ProcessOptions options);

// The standard error of a failed run as the caller reports it: decoded (invalid UTF-8 replaced)
// and trimmed; `fallback` when nothing is left (an empty fallback keeps the empty text).
std::string failed_run_message(std::string_view stderr_bytes, std::string_view fallback);

// Appends "--flag" and its value as two arguments.
void append_flag(platform::ProcessOptions& options, std::string_view flag, std::string value);

// A run through the generic one-shot mode: <mode flag> <extra args> --diagnostics-path <app data>
// [--ffmpeg <found ffmpeg>], with ZEDODAVIVIR_GPU_RUNTIME_DIR set. Exit code 0 answers the parsed
// result; any other code the trimmed standard error (possibly empty).
Result<Json> run_worker_json(app::AppHandle& app, std::string_view mode_flag, const std::vector<std::string>& extra_args,
                             const WorkerSearch& search = {});

// The run shared by the probes that start the worker themselves: <worker> <flags>; a start failure
// answers `start_failure_prefix` and the system's error text; exit code 0 answers the parsed
// result; any other code the trimmed standard error, else `fallback`.
Result<Json> run_direct_oneshot(WorkerCommand worker, const std::vector<std::string>& flags,
                                std::string_view start_failure_prefix, std::string_view fallback);

}  // namespace tarvoni::processing
