/*
 * Starts worker processes, drains their output, waits for them and turns the result into bytes,
 * JSON or an error text. Prepared options pass through start_worker, which yields a process and
 * its job handle. For the runs that are waited for here, RunJob then owns the handle and its time
 * limit while two StreamReaders empty the pipes on their own threads. The order matters: start the
 * readers, wait for the process, finish the job, join the readers, and only then look at the
 * collected bytes. A supervised worker skips all that and goes straight to its caller.
 */
#include "processing/worker_run.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "app/folders.hpp"
#include "app/worker_folder_settings.hpp"
#include "core/utf8.hpp"
#include "processing/pipe_drain.hpp"
#include "processing/render_cancellation.hpp"
#include "processing/worker_json_output.hpp"
#include "contract/worker_failures.hpp"

namespace tarvoni::processing {

namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;
using namespace std::chrono_literals;

struct ModeLimit {
  std::string_view flag;
  milliseconds limit;
};

// Looked up by exact flag, so "--diagnostics-path" does not count as "--diagnostics". A flag
// without a row falls back to kOtherModeLimit.
constexpr ModeLimit kModeLimits[] = {
    {"--resolve-playlist", minutes(2)},      {"--probe-source-quality", minutes(2)},
    {"--channel-from-url", minutes(2)},      {"--detect-local-channel", minutes(1)},
    {"--local-thumbnail", minutes(1)},       {"--gpu-tools", minutes(1)},
    {"--diagnostics", minutes(1)},           {"--gpu-benchmark", minutes(10)},
    {"--smart-layout-preview", minutes(20)}, {"--capcut-draft", minutes(2)},
    {"--remove-gpu-tool", minutes(2)},
};
constexpr milliseconds kOtherModeLimit = minutes(5);

// Process-wide and atomic, since runs on different threads may read it while it changes. Values of
// 0 or less leave the table in charge.
std::atomic<long long> limit_override_ms{0};  // 0: none

// What a pipe's write answers once its reader is gone (see WritePipe).
constexpr std::string_view kBrokenPipe = "Broken pipe (os error 32)";

// The run's job: ended when the time limit passes (from a thread of its own) or at finish().
class RunJob {
 public:
  // Without a limit no thread is started and only finish() ends the job. The thread captures
  // `this`, so the object must stay where it was built, hence no copying.
  RunJob(platform::JobHandle job, std::optional<milliseconds> limit) : job_(std::move(job)) {
    if (!limit) return;
    thread_ = std::thread([this, limit = *limit] {
      std::unique_lock lock(mutex_);
      // The predicate filters out spurious wakes. With a limit of 60 s and finish() called after
      // 12 s it returns true and the job is left to finish(); at 60 s with done_ still false it
      // returns false and the run counts as timed out.
      if (wake_.wait_for(lock, limit, [this] { return done_; })) return;
      passed_ = true;
      job_.close();
    });
  }
  // Covers exits that skip an explicit finish(). After an explicit one it runs a second time,
  // finds no thread to join and closes the handle again.
  ~RunJob() { (void)finish(); }
  RunJob(const RunJob&) = delete;
  RunJob& operator=(const RunJob&) = delete;

  // Ends the job (whatever is left of the run goes, and its pipes reach their end). True when the
  // time limit had passed first.
  bool finish() {
    {
      // Set under the mutex so that the timer thread cannot test done_, miss the notification and
      // then sleep on until the limit.
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    // The lock is released by now, because the timer thread needs it to leave its wait. After the
    // join nobody else writes passed_, so it can be read without locking.
    if (thread_.joinable()) thread_.join();
    job_.close();
    return passed_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  bool passed_ = false;
  platform::JobHandle job_;
  std::thread thread_;
};

// A stream read to its end on a thread of its own, keeping its first `keep` bytes. Joined when
// dropped: end the run's job first, so that nothing holds the stream open.
class StreamReader {
 public:
  // The thread starts in the initializer list and may call read() before the constructor body is
  // reached.
  StreamReader(platform::ReadPipe pipe, std::size_t keep)
      : thread_([this, pipe = std::move(pipe), keep]() mutable { read(std::move(pipe), keep); }) {}
  // Hands each line to `on_line` instead.
  StreamReader(platform::ReadPipe pipe, std::function<void(std::string)> on_line)
      : thread_([this, pipe = std::move(pipe), on_line = std::move(on_line)]() mutable {
          // In this form bytes() and error() stay empty; the lines go to the handler alone, on the
          // reader thread.
          for_each_pipe_line(pipe, on_line);
          pipe.close();
        }) {}
  ~StreamReader() { join(); }
  StreamReader(const StreamReader&) = delete;
  StreamReader& operator=(const StreamReader&) = delete;

  // May be called again: the destructor repeats it after an explicit join() and then finds nothing
  // to join.
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  // Valid only after join(), as the reader thread appends without a lock.
  std::string& bytes() { return bytes_; }
  const std::optional<std::string>& error() const { return error_; }

 private:
  void read(platform::ReadPipe pipe, std::size_t keep) {
    char buffer[16 * 1024];
    for (;;) {
      auto count = pipe.read(buffer, sizeof buffer);
      // A failed read ends the loop but keeps the bytes already collected; the caller decides what
      // the error means.
      if (!count) {
        error_ = count.error().message();
        break;
      }
      if (*count == 0) break;
      // With keep = 100 and 90 bytes held, a read of 16 adds only min(16, 10) = 10. Later reads
      // are dropped but still made, since a full pipe would block the worker.
      if (bytes_.size() < keep) bytes_.append(buffer, std::min(*count, keep - bytes_.size()));
    }
    pipe.close();
  }

  std::string bytes_;
  std::optional<std::string> error_;
  // Must stay the last member: members are built in declaration order, and the thread uses bytes_
  // and error_ as soon as it starts.
  std::thread thread_;
};

}  // namespace

// ---- The one start

platform::ProcessOptions worker_process(WorkerCommand worker, const std::vector<std::string>& args) {
  platform::ProcessOptions options = std::move(worker.command);
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  if (worker.working_dir) options.working_dir = *worker.working_dir;
  return options;
}

void append_flag(platform::ProcessOptions& options, std::string_view flag, std::string value) {
  options.argv.emplace_back(flag);
  options.argv.push_back(std::move(value));
}

Result<StartedWorker> start_worker(platform::ProcessOptions options, std::string_view start_failure_prefix) {
  options.stdout_mode = platform::Stdio::Pipe;
  options.stderr_mode = platform::Stdio::Pipe;
  options.kill_on_close = true;
  auto process = platform::start_process(options);
  if (!process) return fail(process.error().context(start_failure_prefix));
  auto job = assign_worker_job_object(*process);
  // The worker is already running here, and without a job handle nothing else would end it, so it
  // is killed and waited for directly.
  if (!job) {
    (void)process->terminate();
    (void)process->wait();
    return fail(std::move(job).error());
  }
  return StartedWorker{std::move(*process), std::move(*job)};
}

void end_started_worker(StartedWorker& worker) {
  worker.job.close();
  (void)worker.process.terminate();
  (void)worker.process.wait();
}

// ---- Time limits

milliseconds oneshot_time_limit(std::string_view mode_flag) {
  if (const long long forced = limit_override_ms.load(); forced > 0) return milliseconds(forced);
  for (const auto& mode : kModeLimits)
    if (mode.flag == mode_flag) return mode.limit;
  return kOtherModeLimit;
}

milliseconds oneshot_time_limit_of(const std::vector<std::string>& argv) {
  // The order of the command line decides, not that of the table: "--gpu-benchmark" followed by
  // "--diagnostics" gets ten minutes, although "--diagnostics" has the earlier row.
  for (const auto& argument : argv)
    for (const auto& mode : kModeLimits)
      if (mode.flag == argument) return oneshot_time_limit(argument);
  return oneshot_time_limit("");
}

OneShotLimitOverride::OneShotLimitOverride(milliseconds limit) { limit_override_ms.store(limit.count()); }
// Goes back to 0, not to an earlier value, so when two overrides overlap, the end of either lifts
// both.
OneShotLimitOverride::~OneShotLimitOverride() { limit_override_ms.store(0); }

std::string timed_out_text(milliseconds limit) {
  // 60000 gives "60 seconds", 1000 gives "1 second" and 1500 gives "1500 milliseconds".
  // OnceRun::failure_text takes this text apart again, so prefix, number, space and unit must keep
  // their order.
  if (limit.count() % 1000 == 0) {
    const long long seconds = limit.count() / 1000;
    return std::string(platform::kTimedOutPrefix) + std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
  }
  return std::string(platform::kTimedOutPrefix) + std::to_string(limit.count()) + " milliseconds";
}

// ---- One answer

std::string OnceRun::failure_text(std::string_view start_failure_prefix) const {
  constexpr std::string_view kStartFailed = " gagal dimulai: ";
  // Every other fault, and a timeout under a prefix with another ending, is simply the prefix
  // followed by the fault text.
  if (!timed_out() || !start_failure_prefix.ends_with(kStartFailed))
    return std::string(start_failure_prefix) + fault_text;
  // "timed out after 60 seconds" (or "1 second", "300 milliseconds"): the number and its unit.
  std::string_view limit = std::string_view(fault_text).substr(platform::kTimedOutPrefix.size());
  // For "60 seconds" the space is at 2, giving the number "60" and the unit "seconds".
  const std::size_t space = limit.find(' ');
  const std::string_view number = limit.substr(0, space);
  const std::string_view unit = space == std::string_view::npos ? "" : limit.substr(space + 1);
  const std::string step(start_failure_prefix.substr(0, start_failure_prefix.size() - kStartFailed.size()));
  return step + " terlalu lama dan dihentikan setelah " + std::string(number) +
         (unit.starts_with("millisecond") ? " milidetik." : " detik.");
}

OnceRun run_worker_once(platform::ProcessOptions options, const OnceOptions& once) {
  OnceRun run;
  // Moves `run` out, so each call has to be the function's return value; `run` must not be used
  // afterwards.
  auto fault = [&run](RunFault kind, std::string text) {
    run.fault = kind;
    run.fault_text = std::move(text);
    return std::move(run);
  };
  // Worked out before the options are moved into start_worker, while argv is still there to
  // search.
  const milliseconds limit = once.time_limit ? *once.time_limit : oneshot_time_limit_of(options.argv);
  options.stdin_mode = once.stdin_bytes.empty() ? platform::Stdio::Null : platform::Stdio::Pipe;
  // The prefix is left empty because the caller adds its own later, through failure_text.
  auto started = start_worker(std::move(options), "");
  if (!started) return fault(RunFault::Start, started.error().message());
  platform::Process& process = started->process;
  auto stdout_pipe = process.take_stdout();
  auto stderr_pipe = process.take_stderr();
  if (!stdout_pipe || !stderr_pipe) {
    end_started_worker(*started);
    return fault(RunFault::Read, "output streams unavailable");
  }

  std::optional<std::string> input_error;
  std::optional<Result<platform::ExitStatus>> status;
  bool passed = false;
  // Declared outside the block so that RunJob is destroyed first, even when an exception leaves
  // the block. A reader joined while the job still ran could wait for a stream that stays open.
  std::optional<StreamReader> out;
  std::optional<StreamReader> err;
  {
    RunJob job(std::move(started->job), limit);
    out.emplace(std::move(*stdout_pipe), once.stdout_kept);
    err.emplace(std::move(*stderr_pipe), once.stderr_kept);
    // Written while both streams are read, so a worker that writes before it reads never stalls.
    if (auto input = process.take_stdin()) {
      // A broken pipe only means the worker stopped reading, and its exit status tells the rest.
      // After any other write error the worker is terminated, so that the wait below returns.
      if (auto written = input->write_all(once.stdin_bytes); !written && written.error().message() != kBrokenPipe) {
        input_error = written.error().message();
        (void)process.terminate();
      }
      // Gives the worker the end of its input; one that reads until then would otherwise run to
      // the time limit.
      input->close();
    }
    status.emplace(process.wait());
    // Whatever the worker left running (holding our pipes, perhaps) goes now.
    passed = job.finish();
  }
  out->join();
  err->join();

  // The timeout is tested first because ending the job can itself cause write errors, read errors
  // or a failing status. The input error comes next, since that worker was terminated here and its
  // status says nothing of its own.
  if (passed) return fault(RunFault::TimedOut, timed_out_text(limit));
  if (input_error) return fault(RunFault::Input, std::move(*input_error));
  if (!*status) return fault(RunFault::Read, status->error().message());
  if (out->error()) return fault(RunFault::Read, *out->error());
  if (err->error()) return fault(RunFault::Read, *err->error());
  run.output = platform::ProcessOutput{**status, std::move(out->bytes()), std::move(err->bytes())};
  return run;
}

Error failed_run_message(std::string_view stderr_bytes, std::string_view fallback) {
  const std::string text = utf8_lossy(stderr_bytes);
  // Searched in the full decoded text, before trimming, and it wins over the plain message.
  if (auto refusal = contract::refusal_of_output(text)) return std::move(*refusal);
  std::string message(trim_unicode(text));
  if (message.empty()) return Error(std::string(fallback));
  return Error(std::move(message));
}

Result<Json> last_line_answer(const platform::ProcessOutput& output, std::string_view failed) {
  if (!output.status.success()) return fail(failed_run_message(output.stderr_bytes, failed));
  return parse_worker_json_output(output.stdout_bytes, output.stderr_bytes);
}

std::optional<Json> single_json_value(std::string_view output) {
  auto value = parse_json_reporting(output);
  if (!value) return std::nullopt;
  return std::move(*value);
}

Result<Json> whole_answer(const platform::ProcessOutput& output, const WholeAnswerTexts& texts) {
  // The status is checked first, so standard output of a failed run is not parsed at all.
  if (!output.status.success()) return fail(failed_run_message(output.stderr_bytes, texts.failed));
  auto value = single_json_value(output.stdout_bytes);
  if (!value) return fail(std::string(texts.invalid_output));
  return std::move(*value);
}

Result<Json> run_worker_last_line(WorkerCommand worker, const std::vector<std::string>& flags,
                                  std::string_view start_failure_prefix, std::string_view failed) {
  const OnceRun run = run_worker_once(worker_process(std::move(worker), flags));
  if (run.fault) return fail(run.failure_text(start_failure_prefix));
  return last_line_answer(run.output, failed);
}

Result<Json> run_worker_whole(WorkerCommand worker, const std::vector<std::string>& args, const WholeAnswerTexts& texts,
                              std::string_view stdin_bytes) {
  // The input is passed as a view, which is enough because run_worker_once returns only after the
  // writing is done.
  const OnceRun run = run_worker_once(worker_process(std::move(worker), args), {.stdin_bytes = stdin_bytes});
  if (run.fault) return fail(run.failure_text(texts.start_failure_prefix));
  return whole_answer(run.output, texts);
}

Result<Json> run_worker_json(app::AppHandle& app, contract::WorkerRequest request, const WorkerSearch& search) {
  const auto data_dir = TRY(app::app_data_dir_path());
  request.set("--diagnostics-path", data_dir.string());
  // Without a bundled ffmpeg the flag is left out: the worker then finds its own.
  if (auto ffmpeg = find_resource_tool(app, kFfmpegToolName, search)) request.set("--ffmpeg", ffmpeg->string());
  // to_argv() comes after the set() calls above; a flag set later would not reach the command
  // line.
  auto options = worker_process(TRY(worker_command(app, search)), request.to_argv());
  app::gpu_runtime_dir(options, data_dir);

  const OnceRun run = run_worker_once(std::move(options));
  // Uses the fault text directly, so a mode without its own limit reads "Unable to read worker
  // status: timed out after 300 seconds".
  if (run.fault) return fail("Unable to read worker status: " + run.fault_text);
  return last_line_answer(run.output);
}

// ---- Progress with cancel

namespace {

// Watches a render's worker in its process slot until it ends: ended while the cancel flag
// stands; then taken back out of the slot.
Result<platform::ExitStatus> watch_in_render_slot(platform::Process process, const RenderJob& render,
                                                  const ProgressTexts& texts) {
  {
    auto slot = render.process->lock();
    if (!slot) return fail(std::string(kRenderStateUnavailable));
    (*slot)->emplace(std::move(process));
    // Catches a cancel raised before the worker was in the slot, without waiting for the first
    // round of the loop.
    if (render.cancelled->load()) (void)(**slot)->terminate();
  }
  for (;;) {
    {
      // Locked for one check at a time and released before the sleep, so that other threads can
      // reach the slot between rounds.
      auto slot = render.process->lock();
      if (!slot) return fail(std::string(kRenderStateUnavailable));
      // Someone else has emptied the slot. The loop ends and, unless it is filled again, the code
      // below answers process_lost.
      if (!(*slot)->has_value()) break;
      if (render.cancelled->load()) (void)(**slot)->terminate();
      auto exited = (**slot)->try_wait();
      if (!exited) return fail(exited.error());
      if (exited->has_value()) break;
    }
    std::this_thread::sleep_for(50ms);
  }
  std::optional<platform::Process> finished;
  {
    auto slot = render.process->lock();
    if (!slot) return fail(std::string(kRenderStateUnavailable));
    // Moving from an optional leaves it engaged, so the reset that follows is what really empties
    // the slot.
    finished = std::move(**slot);
    (*slot)->reset();
  }
  if (!finished) return fail(std::string(texts.process_lost));
  // Waits on the local process after the slot's lock is released, so nobody is held up by it.
  auto status = finished->wait();
  if (!status) return fail(status.error().context(texts.watch_failure_prefix));
  return *status;
}

}  // namespace

Result<ProgressOutcome> run_worker_with_progress(platform::ProcessOptions options, const ProgressRun& run,
                                                 const ProgressTexts& texts) {
  options.stdin_mode = platform::Stdio::Null;
  StartedWorker started = TRY(start_worker(std::move(options), texts.start_failure_prefix));
  auto stdout_pipe = started.process.take_stdout();
  if (!stdout_pipe) return fail(std::string(texts.output_unavailable));
  auto stderr_pipe = started.process.take_stderr();
  if (!stderr_pipe) return fail(std::string(texts.log_unavailable));

  ProgressOutcome outcome;
  std::optional<StreamReader> out;
  std::optional<StreamReader> err;
  // A placeholder; both branches below overwrite it.
  Result<platform::ExitStatus> status = fail(std::string());
  {
    // Any way out of this block ends the job before the readers are joined.
    RunJob job(std::move(started.job), run.time_limit);
    if (run.on_line) {
      // Holds `run` by reference, which is sound because the reader is joined before this function
      // returns.
      out.emplace(std::move(*stdout_pipe), [&run](std::string line) {
        // Lines after a cancel are discarded here while the reader goes on emptying the pipe.
        if (run.render && run.render->cancelled->load()) return;
        run.on_line(std::move(line));
      });
    } else {
      out.emplace(std::move(*stdout_pipe), kKeepAll);
    }
    err.emplace(std::move(*stderr_pipe), kKeepAll);
    if (run.render) {
      status = watch_in_render_slot(std::move(started.process), *run.render, texts);
    } else {
      status = started.process.wait();
      if (!status) status = fail(status.error().context(texts.watch_failure_prefix));
    }
    // Reached also when watching failed, so the job is over before the joins and the status is
    // examined only after them.
    outcome.timed_out = job.finish();
  }
  out->join();
  err->join();
  if (!status) return fail(status.error());
  // A timeout is not an error here: the outcome carries the status together with timed_out, and
  // the caller has to test that flag.
  outcome.status = *status;
  outcome.stdout_bytes = std::move(out->bytes());
  outcome.stderr_bytes = std::move(err->bytes());
  return outcome;
}

// ---- Long-lived and supervised

Result<SupervisedWorker> start_supervised_worker(WorkerCommand worker, const std::vector<std::string>& args,
                                                 std::string_view start_failure_prefix) {
  platform::ProcessOptions options = worker_process(std::move(worker), args);
  options.stdin_mode = platform::Stdio::Pipe;
  // No RunJob or reader is attached, so there is no time limit. The caller must empty both output
  // pipes and hold on to the job handle, as closing it ends the worker.
  return start_worker(std::move(options), start_failure_prefix);
}

}  // namespace tarvoni::processing
