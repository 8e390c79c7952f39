#pragma once
// Runs the external tools of a job (ffmpeg, ffprobe, yt-dlp) one at a time, so that a cancel can
// end the one that runs. Each child gets its own process group and dies with the worker, so
// neither a cancel nor a crash of the worker leaves a tool running.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "platform/process.hpp"

namespace tarvoni::worker {

struct ToolRun {
  platform::ExitStatus status;
  std::string stdout_text;  // collected only when no line handler was given
  std::string stderr_tail;  // the last few KiB of standard error
};

using LineHandler = std::function<void(std::string_view line)>;

class ToolRunner {
 public:
  // Runs argv to its end. Standard-output lines go to `on_stdout` (else they are collected),
  // standard-error lines to `on_stderr` as well as into the tail. Fails with the system's error
  // text when the tool cannot start, and with kToolCancelled once cancel() was called.
  Result<ToolRun> run(const std::vector<std::string>& argv, const LineHandler& on_stdout = {},
                      const LineHandler& on_stderr = {});

  // The same, with standard output handed on as raw bytes, chunk by chunk (for tools that
  // write pictures or samples to a pipe).
  Result<ToolRun> run_raw(const std::vector<std::string>& argv, const std::function<void(std::string_view)>& on_bytes,
                          const LineHandler& on_stderr = {});

  // The same as run(), with the tool's standard input written by `write_input` on a thread of its
  // own while the tool runs; the input is closed once it returns. A write to a tool that has
  // ended fails, and `write_input` should then return.
  Result<ToolRun> run_with_input(const std::vector<std::string>& argv,
                                 const std::function<void(platform::WritePipe&)>& write_input,
                                 const LineHandler& on_stdout = {}, const LineHandler& on_stderr = {});

  // Safe from any thread: no tool starts afterwards, and the running one is killed.
  void cancel();
  bool cancelled() const { return cancelled_.load(); }

 private:
  Result<ToolRun> run_with(const std::vector<std::string>& argv,
                           const std::function<void(platform::ReadPipe&, ToolRun&)>& read_stdout,
                           const LineHandler& on_stderr,
                           const std::function<void(platform::WritePipe&)>& write_input = {});
  std::mutex mutex_;
  std::atomic<bool> cancelled_{false};
  std::shared_ptr<platform::Process> running_;  // guarded by mutex_
};

inline constexpr std::string_view kToolCancelled = "cancelled";

// The program to run for a tool: the flag's value when given (a path must exist; a bare name is
// looked up on PATH), else the name on PATH. The message names the missing tool and the package
// that brings it.
Result<std::string> resolve_tool(const std::optional<std::string>& flag_value, std::string_view name,
                                 std::string_view package);

inline constexpr std::size_t kStderrTailBytes = 4096;

// Adds a line of standard error to `tail`, which keeps roughly the last kStderrTailBytes.
void keep_tail(std::string& tail, std::string_view line);

// " (last error: ...)" built from a tool's standard error, or nothing when it said nothing.
std::string error_tail_suffix(std::string_view stderr_text);

// Why a run that did not succeed failed, after `what` and ending in ".": the runner's own error
// ("<what>: <error>.", its code kept) or the tool's exit ("<what> (<its last error line>).").
Error tool_failure(std::string_view what, const Result<ToolRun>& run);

}  // namespace tarvoni::worker
