#pragma once
// Starting and supervising child processes. Always from an argv vector (never a shell); every
// descriptor other than the three standard streams is close-on-exec.
#include <chrono>
#include <functional>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"

namespace tarvoni::platform {

enum class Stdio { Null, Pipe, Inherit };

struct ProcessOptions {
  std::vector<std::string> argv;  // argv[0] is the program: a path, or a name searched on PATH
  std::optional<std::filesystem::path> working_dir;
  // Applied over the inherited environment: a value sets the variable, nullopt removes it.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
  Stdio stdin_mode = Stdio::Null;
  Stdio stdout_mode = Stdio::Null;
  Stdio stderr_mode = Stdio::Null;
  // The child gets its own process group and dies with its parent (PR_SET_PDEATHSIG); a
  // JobHandle taken from the Process then kills the whole group when dropped, and with it every
  // descendant that left the group (see "Job lifetimes" below). (All children are
  // forked from one long-lived internal thread, since the kernel ties PR_SET_PDEATHSIG to the
  // forking thread, not the process.) A job handle never taken kills nothing.
  bool kill_on_close = false;
};

struct ExitStatus {
  std::optional<int> code;    // exited normally
  std::optional<int> signal;  // killed by a signal
  bool success() const { return code && *code == 0; }
  // "exit code: N" or "signal: N".
  std::string text() const;
};

// Read end of a pipe. Closed when dropped.
class ReadPipe {
 public:
  explicit ReadPipe(int fd = -1) : fd_(fd) {}
  ReadPipe(ReadPipe&& other) noexcept;
  ReadPipe& operator=(ReadPipe&& other) noexcept;
  ~ReadPipe();
  // Bytes read (0 at the end of the stream), or the system's error text.
  Result<std::size_t> read(char* buffer, std::size_t size);
  // Everything up to the end of the stream.
  Result<std::string> read_to_end();
  void close();
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Write end of a pipe. Closed when dropped. Writes never raise SIGPIPE: it is blocked for the
// writing thread during the write and a SIGPIPE caused by it is discarded, so the program's own
// SIGPIPE disposition is left alone. A closed reader answers "Broken pipe (os error 32)".
class WritePipe {
 public:
  explicit WritePipe(int fd = -1) : fd_(fd) {}
  WritePipe(WritePipe&& other) noexcept;
  WritePipe& operator=(WritePipe&& other) noexcept;
  ~WritePipe();
  Status write_all(std::string_view bytes);
  // One step of a write that the caller may abandon between steps: waits at most `wait` for room
  // in the pipe, then writes what fits without blocking. Bytes written (0 when there was no room
  // in time), or the system's error text.
  Result<std::size_t> write_some(std::string_view bytes, std::chrono::milliseconds wait);
  void close();
  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// The longest line a LineReader hands over (without its line end). A longer line is dropped
// whole, without ever being held in memory: a child that writes hundreds of megabytes without a
// line break cannot grow the program.
inline constexpr std::size_t kMaxPipeLineBytes = 1024 * 1024;

// Splits a stream into lines, reading 64 KiB at a time. A line ends at "\n"; a trailing "\n" or
// "\r\n" is removed. A last line without "\n" is still returned. Bytes are returned as read
// (decode with utf8_lossy where text is needed). A line longer than `max_line` bytes is skipped,
// its length handed to `dropped` when given.
class LineReader {
 public:
  using DroppedLine = std::function<void(std::size_t)>;
  explicit LineReader(ReadPipe& pipe, std::size_t max_line = kMaxPipeLineBytes, DroppedLine dropped = {})
      : pipe_(pipe), max_line_(max_line), dropped_(std::move(dropped)) {}
  // The next line; nothing at the end of the stream; the message on a read failure.
  Result<std::optional<std::string>> next();

 private:
  void end_dropped_line(std::size_t tail);

  ReadPipe& pipe_;
  std::size_t max_line_;
  DroppedLine dropped_;
  std::string buffer_;
  std::size_t start_ = 0;    // where the current line begins in buffer_
  std::size_t scanned_ = 0;  // bytes of the current line already known to hold no "\n"
  bool dropping_ = false;    // the current line is over the limit: its bytes are counted, not kept
  std::size_t dropped_bytes_ = 0;
  bool eof_ = false;
};

// Kills the process group of a kill-on-close child when dropped (or when close() is called), then
// every descendant still carrying the group's mark (one that left the group with setsid or a
// double fork). Keep it no longer than needed: once every member of the group has ended and been
// reaped, the group id could in principle be reused by an unrelated new group.
class JobHandle {
 public:
  JobHandle() = default;
  // Opens the job of `process_group` (after shutdown has begun: kills the group at once and stays
  // closed).
  explicit JobHandle(int process_group);
  JobHandle(JobHandle&& other) noexcept;
  JobHandle& operator=(JobHandle&& other) noexcept;
  ~JobHandle();
  void close();
  bool is_open() const { return pgid_ > 0; }

 private:
  int pgid_ = -1;
};

class Process {
 public:
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  // Neither waits nor kills; a child never waited for is reaped by a small background thread
  // blocked in waitpid (no SIGCHLD handler is installed).
  ~Process();

  int pid() const;
  // The pipes the options asked for; each can be taken once.
  std::optional<WritePipe> take_stdin();
  std::optional<ReadPipe> take_stdout();
  std::optional<ReadPipe> take_stderr();
  // For kill_on_close children: the handle that kills the process group when dropped.
  std::optional<JobHandle> take_job_handle();

  // Without waiting: the exit status once the process has ended, else nothing.
  Result<std::optional<ExitStatus>> try_wait();
  Result<ExitStatus> wait();
  // Waits at most `limit`; nothing when still running.
  Result<std::optional<ExitStatus>> wait_for(std::chrono::milliseconds limit);
  // SIGKILL to the process (and to its group when it has one). Ending an ended process is no error.
  Status terminate();

 private:
  friend Result<Process> start_process(const ProcessOptions& options);
  struct State;
  explicit Process(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The message when the program cannot be started is the system's error text, e.g.
// "No such file or directory (os error 2)" (also for a name not found on PATH: the PATH of the
// environment overlay when it sets one), "Permission denied (os error 13)", or the failure of
// changing to the working folder.
Result<Process> start_process(const ProcessOptions& options);

struct ProcessOutput {
  ExitStatus status;
  std::string stdout_bytes;
  std::string stderr_bytes;
};

// Starts the process with piped stdout and stderr (stdin as given in the options, default null),
// writes `stdin_bytes` when stdin is piped, reads both streams to their end concurrently and waits.
// A child that exits without reading all its input is no error (its status tells).
//
// A kill-on-close child runs under its job handle: once the child has ended, the rest of its job
// (background children, escapees holding the output pipes) is killed, and the output already
// written is still read. With a time limit, a run still going when it passes is killed with its
// job and answers kTimedOutPrefix + "<N> seconds" (or "<N> milliseconds" for a limit that is no
// whole number of seconds).
inline constexpr std::string_view kTimedOutPrefix = "timed out after ";
Result<ProcessOutput> run_to_end(ProcessOptions options, std::string_view stdin_bytes = {},
                                 std::optional<std::chrono::milliseconds> time_limit = std::nullopt);

// Job lifetimes, program-wide.
//
// Every kill-on-close child, and everything it starts, carries kJobMarkVariable =
// "<this program's pid>.<job group>" in its environment. A descendant that leaves the job's
// process group (setsid, a daemonising double fork) keeps the mark, so it is found and killed when
// the job ends, whoever its parent is by then. (A descendant that clears its whole environment is
// not found.)
inline constexpr std::string_view kJobMarkVariable = "TARVONI_JOB";

// The living processes carrying the mark of `group`, or of any job of this program when `group`
// is 0.
std::vector<int> marked_job_processes(int group);

// Shutdown: from now on start_process refuses to start anything (kProcessesClosed); every open
// job's group is killed, then every process still carrying a mark of this program, until none is
// left or `limit` has passed. True when none is left.
inline constexpr std::string_view kProcessesClosed = "Tarvoni is closing.";
bool end_every_job(std::chrono::milliseconds limit);
// The number of job handles (and not yet taken jobs of started processes) still open.
std::size_t open_job_count();

}  // namespace tarvoni::platform
