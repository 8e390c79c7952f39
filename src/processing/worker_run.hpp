#pragma once
// Running the worker (or a tool started the same way) from the host, in one of three forms that
// share one start: the command's own arguments, environment and working folder; both output
// streams piped; kill-on-close, so the run has a job of its own that ends with it, at its time
// limit, or when the program shuts down; the system's error text when it cannot be started.
//
//   one answer        run_worker_once: run to the end, both streams collected (capped if asked),
//                     within a time limit; the answer read from the output by the caller
//                     (last_line_answer, whole_answer).
//   progress, cancel  run_worker_with_progress: standard-output lines handed over as they come,
//                     an optional cancel flag (the render registry's) and time limit watched; the
//                     caller cleans up what the run left.
//   long-lived        start_supervised_worker: started with standard input piped and handed back
//                     with its job handle, for the clip job, the prefetch and the Multi-Stream
//                     manager (their own registries and readers keep it).
#include <chrono>
#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "contract/worker_request.hpp"
#include "core/result.hpp"
#include "platform/process.hpp"
#include "processing/render_cancel_state.hpp"
#include "processing/worker_launch.hpp"

namespace tarvoni::processing {

// ---- The one start

// The worker command with `args` after its leading arguments, in its working folder (if any).
platform::ProcessOptions worker_process(WorkerCommand worker, const std::vector<std::string>& args = {});

// Appends "--flag" and its value as two arguments.
void append_flag(platform::ProcessOptions& options, std::string_view flag, std::string value);

// A started run: the process and the handle that ends its process group when closed.
struct StartedWorker {
  platform::Process process;
  platform::JobHandle job;
};

// Starts the command with both output streams piped, kill-on-close (standard input as the options
// say) and takes its job handle. A start failure answers `start_failure_prefix` and the system's
// error text; when the handle cannot be taken the worker is ended and the handle's message
// answered.
Result<StartedWorker> start_worker(platform::ProcessOptions options, std::string_view start_failure_prefix);

// Ends a started worker that will not be kept: closes its job handle (the worker and everything
// it started), kills the process itself and waits for it.
void end_started_worker(StartedWorker& worker);

// ---- Time limits of the runs that answer once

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

// "timed out after N seconds" ("1 second"; "N milliseconds" for a limit of no whole second).
std::string timed_out_text(std::chrono::milliseconds limit);

// ---- One answer

inline constexpr std::size_t kKeepAll = std::numeric_limits<std::size_t>::max();

struct OnceOptions {
  // Written to standard input (then a pipe), which is closed after it; when empty the worker gets
  // the null device. A worker that ends without reading it all is no error (its status tells).
  std::string_view stdin_bytes;
  // Else the limit of the mode named in the command line.
  std::optional<std::chrono::milliseconds> time_limit;
  // Both streams are always read to their end; only the first bytes up to each cap are kept.
  std::size_t stdout_kept = kKeepAll;
  std::size_t stderr_kept = kKeepAll;
};

// Why a run delivered no complete output.
enum class RunFault { Start, Input, Read, TimedOut };

struct OnceRun {
  std::optional<RunFault> fault;
  // The system's error text, or timed_out_text of the limit.
  std::string fault_text;
  platform::ProcessOutput output;  // complete only without a fault

  bool timed_out() const { return fault == RunFault::TimedOut; }
  // `start_failure_prefix` followed by the fault text; a run stopped at its time limit did start,
  // so for a prefix "<step> gagal dimulai: " it reads "<step> terlalu lama dan dihentikan setelah
  // N detik." instead.
  std::string failure_text(std::string_view start_failure_prefix) const;
};

// Starts the command (the one start), writes its input, collects both streams and waits for it,
// ending it with its job at the time limit. Once the worker has ended, whatever it left running
// goes with its job, and the output already written is still read.
OnceRun run_worker_once(platform::ProcessOptions options, const OnceOptions& once = {});

// The standard error of a failed run as the caller reports it: the worker's "refused" line, its
// message with its code (contract/worker_failures.hpp); else the whole text, decoded (invalid
// UTF-8 replaced) and trimmed, with the code `failed`; `fallback` when nothing is left (an empty
// fallback keeps the empty text).
Error failed_run_message(std::string_view stderr_bytes, std::string_view fallback);

// The answer of a finished run whose result is its last JSON line (parse_worker_json_output):
// any exit code but 0 answers failed_run_message(standard error, `failed`).
Result<Json> last_line_answer(const platform::ProcessOutput& output, std::string_view failed = "");

// The texts of a run whose whole standard output is its one JSON value.
struct WholeAnswerTexts {
  std::string_view start_failure_prefix;  // a fault: failure_text of this prefix
  std::string_view failed;                // non-zero exit with a blank standard error
  std::string_view invalid_output;        // exit code 0 without exactly one JSON value
};
// Exit code 0: the whole standard output as exactly one JSON value (white space around it
// allowed, nothing else: no log line, no second value); any other code: the trimmed standard
// error, or `failed` when that is blank.
Result<Json> whole_answer(const platform::ProcessOutput& output, const WholeAnswerTexts& texts);

// The whole output as one JSON value, or nothing.
std::optional<Json> single_json_value(std::string_view output);

// <worker> <flags> answered by its last JSON line, a fault by failure_text(`start_failure_prefix`).
Result<Json> run_worker_last_line(WorkerCommand worker, const std::vector<std::string>& flags,
                                  std::string_view start_failure_prefix, std::string_view failed);

// <worker> <args> answered by whole_answer, a fault by failure_text(texts.start_failure_prefix).
Result<Json> run_worker_whole(WorkerCommand worker, const std::vector<std::string>& args, const WholeAnswerTexts& texts,
                              std::string_view stdin_bytes = {});

// The generic one-shot mode: the request, then --diagnostics-path <app data> [--ffmpeg <found
// ffmpeg>], with ZEDODAVIVIR_GPU_RUNTIME_DIR set; a fault answers "Unable to read worker
// status: " and its text; then last_line_answer without a fallback.
Result<Json> run_worker_json(app::AppHandle& app, contract::WorkerRequest request, const WorkerSearch& search = {});

// ---- Progress with cancel

// The texts of a progress run (every step has its own).
struct ProgressTexts {
  std::string_view start_failure_prefix;  // followed by the system's error text
  std::string_view output_unavailable;    // the standard output could not be taken
  std::string_view log_unavailable;       // the standard error could not be taken
  std::string_view process_lost;          // the render slot no longer held the worker
  std::string_view watch_failure_prefix;  // waiting for the worker failed: followed by the system's text
};

struct ProgressRun {
  // Each standard-output line (bytes, its line end removed), on a reader thread, as it comes.
  // Without one the standard output is collected whole.
  std::function<void(std::string)> on_line;
  // A cancellable render: the worker is kept in its process slot (where a cancel reaches it)
  // while it runs, watched every 50 ms and ended while the cancel flag stands; no line is handed
  // over once the flag stands.
  const RenderJob* render = nullptr;
  std::optional<std::chrono::milliseconds> time_limit;
};

struct ProgressOutcome {
  platform::ExitStatus status;
  std::string stdout_bytes;  // only without a line handler
  std::string stderr_bytes;
  bool timed_out = false;
};

// Runs the prepared command to its end with the one start. A broken render slot lock ends the
// worker and answers kRenderStateUnavailable.
Result<ProgressOutcome> run_worker_with_progress(platform::ProcessOptions options, const ProgressRun& run,
                                                 const ProgressTexts& texts);

// ---- Long-lived and supervised

// The worker of a long-lived run: all three streams piped.
using SupervisedWorker = StartedWorker;

// Starts <worker command> <args> (in the worker's working folder, if any) with the one start,
// standard input piped.
Result<SupervisedWorker> start_supervised_worker(WorkerCommand worker, const std::vector<std::string>& args,
                                                 std::string_view start_failure_prefix);

}  // namespace tarvoni::processing
