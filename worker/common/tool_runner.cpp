/*
 * Runs a child process, reading its standard output on the calling thread and its standard error
 * on a second one, so that neither pipe fills up and stalls the tool. The public run variants
 * differ in how they read output and whether they feed input; they all end in `run_with`, which
 * starts the process, waits for it and logs it. Cancelling reaches the process through a slot
 * guarded by a mutex, and the flag it sets is never cleared, so a cancelled runner starts nothing
 * more. The free functions find programs and word failures.
 */
#include "worker/common/tool_runner.hpp"

#include <chrono>
#include <mutex>
#include <thread>

#include "core/utf8.hpp"
#include "platform/path_search.hpp"
#include "worker/common/tool_log.hpp"

namespace tarvoni::worker {

namespace fs = std::filesystem;

namespace {

// The standard-error handler holding `mutex` while it runs, as the standard-output side does.
LineHandler locked(const std::shared_ptr<std::mutex>& mutex, const LineHandler& handler) {
  // `handler` is held by reference and must outlive the wrapper; it does, because `run_with` joins
  // the error thread before it returns.
  return [mutex, &handler](std::string_view line) {
    std::lock_guard handler_lock(*mutex);
    if (handler) handler(line);
  };
}

}  // namespace

void keep_tail(std::string& tail, std::string_view line) {
  tail.append(line);
  tail.push_back('\n');
  // Cutting only past twice the limit avoids moving the text on each line: 8192 bytes stay, 8193
  // are cut to 4096. `run_with` makes the final cut.
  if (tail.size() > 2 * kStderrTailBytes) tail.erase(0, tail.size() - kStderrTailBytes);
}

Result<ToolRun> ToolRunner::run(const std::vector<std::string>& argv, const LineHandler& on_stdout,
                                const LineHandler& on_stderr) {
  return run_with_input(argv, {}, on_stdout, on_stderr);
}

Result<ToolRun> ToolRunner::run_with_input(const std::vector<std::string>& argv,
                                           const std::function<void(platform::WritePipe&)>& write_input,
                                           const LineHandler& on_stdout, const LineHandler& on_stderr) {
  // The handlers see one line at a time, whichever stream it came from.
  auto handler_mutex = std::make_shared<std::mutex>();
  const LineHandler locked_stderr = locked(handler_mutex, on_stderr);
  return run_with(
      argv,
      [&](platform::ReadPipe& out, ToolRun& run) {
        platform::LineReader reader(out);
        for (;;) {
          auto line = reader.next();
          // A read error ends the loop just as the end of output does; the run is then judged by
          // its exit status.
          if (!line || !*line) break;
          std::lock_guard handler_lock(*handler_mutex);
          if (on_stdout) {
            on_stdout(**line);
          } else {
            run.stdout_text.append(**line);
            run.stdout_text.push_back('\n');
          }
        }
      },
      locked_stderr, write_input);
}

Result<ToolRun> ToolRunner::run_raw(const std::vector<std::string>& argv,
                                    const std::function<void(std::string_view)>& on_bytes,
                                    const LineHandler& on_stderr) {
  // As in run(): the handlers never run at the same time.
  auto handler_mutex = std::make_shared<std::mutex>();
  const LineHandler locked_stderr = locked(handler_mutex, on_stderr);
  return run_with(
      argv,
      [&](platform::ReadPipe& out, ToolRun&) {
        std::vector<char> buffer(1 << 16);
        for (;;) {
          auto got = out.read(buffer.data(), buffer.size());
          if (!got || *got == 0) break;
          std::lock_guard handler_lock(*handler_mutex);
          // Chunks end wherever the read did, so a picture or sample may be split across calls.
          // The view points into the reused buffer and holds only during the call.
          on_bytes(std::string_view(buffer.data(), *got));
        }
      },
      locked_stderr);
}

Result<ToolRun> ToolRunner::run_with(const std::vector<std::string>& argv,
                                     const std::function<void(platform::ReadPipe&, ToolRun&)>& read_stdout,
                                     const LineHandler& on_stderr,
                                     const std::function<void(platform::WritePipe&)>& write_input) {
  platform::ProcessOptions options;
  options.argv = argv;
  if (write_input) options.stdin_mode = platform::Stdio::Pipe;
  options.stdout_mode = platform::Stdio::Pipe;
  options.stderr_mode = platform::Stdio::Pipe;
  options.kill_on_close = true;

  // The wall clock gives the log its start time; the steady clock measures the duration,
  // unaffected by clock changes.
  const auto started_at = std::chrono::system_clock::now();
  const auto started = std::chrono::steady_clock::now();
  std::shared_ptr<platform::Process> process;
  {
    // Starting under the lock: a cancel either comes first (and nothing starts) or finds the
    // process in the slot.
    std::lock_guard lock(mutex_);
    if (cancelled_) return fail(std::string(kToolCancelled));
    auto begun = platform::start_process(options);
    if (!begun) return fail(begun.error());
    process = std::make_shared<platform::Process>(std::move(*begun));
    running_ = process;
  }
  auto out = process->take_stdout();
  auto err = process->take_stderr();
  std::thread input_writer;
  if (write_input) {
    // The thread owns the input pipe and closes it when done, so that a tool reading to the end of
    // its input can finish.
    input_writer = std::thread([&write_input, input = process->take_stdin()]() mutable {
      write_input(*input);
      input->close();
    });
  }

  ToolRun run;
  std::mutex tail_mutex;
  std::thread error_reader([&] {
    platform::LineReader reader(*err);
    for (;;) {
      auto line = reader.next();
      if (!line || !*line) break;
      {
        std::lock_guard tail_lock(tail_mutex);
        keep_tail(run.stderr_tail, **line);
      }
      if (on_stderr) on_stderr(**line);
    }
  });
  read_stdout(*out, run);
  // The error thread writes `run.stderr_tail`, so it must have ended before the tail is trimmed
  // and returned.
  error_reader.join();
  if (input_writer.joinable()) input_writer.join();
  auto status = process->wait();
  {
    std::lock_guard lock(mutex_);
    // Empties the slot so that a later cancel does not terminate a process that has already ended.
    running_.reset();
  }
  // Logged ahead of the checks below, so cancelled runs get their line too.
  log_tool_run(argv, started_at, std::chrono::steady_clock::now() - started, status ? status->code : std::nullopt);
  // A cancel wins even when the tool finished successfully just before it.
  if (cancelled_) return fail(std::string(kToolCancelled));
  if (!status) return fail(status.error());
  // A non-zero exit still returns a `ToolRun`; callers have to check `status` themselves.
  run.status = *status;
  if (run.stderr_tail.size() > kStderrTailBytes) run.stderr_tail.erase(0, run.stderr_tail.size() - kStderrTailBytes);
  return run;
}

void ToolRunner::cancel() {
  std::lock_guard lock(mutex_);
  cancelled_ = true;
  if (running_) (void)running_->terminate();
}

Result<std::string> resolve_tool(const std::optional<std::string>& flag_value, std::string_view name,
                                 std::string_view package) {
  const std::string wanted = flag_value && !flag_value->empty() ? *flag_value : std::string(name);
  // A slash makes it a path, taken as it is and never searched for on PATH.
  if (wanted.find('/') != std::string::npos) {
    std::error_code error;
    if (fs::is_regular_file(wanted, error)) return wanted;
    return fail("Program " + std::string(name) + " tidak ditemukan di " + wanted + " (path tidak valid).");
  }
  if (auto found = platform::find_in_path(wanted)) return found->string();
  return fail("Program " + wanted + " tidak ditemukan. Pasang paket " + std::string(package) + " lalu coba lagi.");
}

std::string error_tail_suffix(std::string_view stderr_text) {
  const std::string text = utf8_lossy(stderr_text);
  // Trimmed before the last line is sought, since the tail ends in a newline: "a\nb\n" gives "
  // (b)", not an empty line.
  std::string_view trimmed = trim_unicode(text);
  if (trimmed.empty()) return {};
  // The last line says most; keep at most 300 characters of it.
  if (auto cut = trimmed.rfind('\n'); cut != std::string_view::npos) trimmed.remove_prefix(cut + 1);
  return " (" + std::string(utf8_last_chars(trim_unicode(trimmed), 300)) + ")";
}

Error tool_failure(std::string_view what, const Result<ToolRun>& run) {
  // No run means the runner itself failed; otherwise the tool ran and its standard error explains
  // the exit.
  if (!run) return run.error().context(std::string(what) + ": ", ".");
  return Error(std::string(what) + error_tail_suffix(run->stderr_tail) + ".");
}

}  // namespace tarvoni::worker
