// Starting child processes from an argv vector (vfork + execve, no shell) and waiting for them.
//
// Design notes:
// - Every descriptor this layer opens is O_CLOEXEC from birth (pipe2, open), so a process
//   started concurrently from another thread never inherits our pipe ends; in the child every
//   descriptor above the standard streams is marked close-on-exec as well (close_range).
// - All forks happen on one long-lived "spawner" thread. PR_SET_PDEATHSIG fires when the *thread*
//   that forked the child ends, not the process; forking from short-lived pool threads would kill
//   kill-on-close children as soon as their starting thread finished.
// - The fork is a vfork: the child borrows our memory until it execs, so starting a tool from a
//   busy process with many threads costs no copy of its page tables and no write faults after.
// - An exec failure travels back through a close-on-exec error pipe as the child's errno, so
//   start_process answers the system's error text.
// - Waiting never reaps behind a concurrent terminate(): the blocking wait uses WNOWAIT and reaps
//   under the lock, so kill() is only ever sent to a pid that is still ours (running or zombie).
// - A Process dropped without a final wait is reaped by a small detached thread blocked in
//   waitpid for that pid; we never install a SIGCHLD handler (it would clash with GLib's).
#include "platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "core/os_error.hpp"
#include "platform/job_registry.hpp"
#include "platform/path_search.hpp"
#include "platform/posix_io.hpp"

extern char** environ;

namespace tarvoni::platform {

namespace {

// A descriptor we own.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    detail::close_quietly(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Keeps descriptors handed to the child away from 0-2, so the child's dup2 calls onto the
// standard streams never overwrite a source it still needs.
Result<Fd> above_standard_streams(Fd fd) {
  if (fd.get() >= 3) return fd;
  const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
  if (moved < 0) return fail(last_os_error_text());
  return Fd(moved);
}

struct PipeEnds {
  Fd read;
  Fd write;
};

Result<PipeEnds> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(last_os_error_text());
  PipeEnds ends{Fd(fds[0]), Fd(fds[1])};
  ends.read = TRY(above_standard_streams(std::move(ends.read)));
  ends.write = TRY(above_standard_streams(std::move(ends.write)));
  return ends;
}

// Everything the child needs, prepared before fork: after fork only async-signal-safe calls.
struct SpawnPlan {
  std::string program;
  std::vector<std::string> argv_storage;
  std::vector<std::string> env_storage;
  std::vector<char*> argv;
  std::vector<char*> envp;
  std::optional<std::string> working_dir;
  int stdio[3] = {-1, -1, -1};  // descriptor for stdin/stdout/stderr; -1 inherits ours
  bool own_group = false;
  // The digits of the job mark in `env_storage`, filled in by the child with its own pid (the
  // group it leads) before exec.
  char* job_mark_digits = nullptr;
  std::size_t job_mark_width = 0;
};

constexpr std::size_t kJobMarkWidth = 10;  // every pid fits

// Async-signal-safe: zero-padded decimal.
void write_padded_decimal(char* into, std::size_t width, unsigned long value) {
  for (std::size_t i = width; i > 0; --i) {
    into[i - 1] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

[[noreturn]] void report_and_exit(int error_fd) {
  const int error_number = errno;
  ssize_t ignored = ::write(error_fd, &error_number, sizeof error_number);
  (void)ignored;
  ::_exit(127);
}

// Runs in the child, which shares our memory until it execs (vfork): it changes nothing of ours
// but the plan's job mark, and none of our handlers may run in it.
[[noreturn]] void run_child(const SpawnPlan& plan, int error_fd, pid_t parent) {
  // A program expects default signal handling and nothing blocked. Handlers would reset on exec by
  // themselves, but a signal let through before it would run one of ours here, so they go first
  // (every signal is blocked on the spawner's thread until then); an ignored SIGPIPE or SIGXFSZ
  // would stay ignored across exec.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    struct sigaction current {};
    if (::sigaction(signal_number, nullptr, &current) != 0) continue;
    if (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN)
      ::sigaction(signal_number, &default_action, nullptr);
  }
  ::sigaction(SIGPIPE, &default_action, nullptr);
  ::sigaction(SIGXFSZ, &default_action, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  if (plan.own_group) {
    if (::setpgid(0, 0) != 0) report_and_exit(error_fd);
    if (plan.job_mark_digits)
      write_padded_decimal(plan.job_mark_digits, plan.job_mark_width, static_cast<unsigned long>(::getpid()));
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) report_and_exit(error_fd);
    // The parent may have died before the line above took effect.
    if (::getppid() != parent) ::_exit(127);
  }
  for (int target = 0; target < 3; ++target) {
    if (plan.stdio[target] >= 0 && ::dup2(plan.stdio[target], target) < 0) report_and_exit(error_fd);
  }
  // Descriptors some library opened without O_CLOEXEC (or that we inherited) stay behind too.
  // Marked rather than closed, so the error pipe still works until exec; on kernels without
  // close_range our own descriptors are close-on-exec anyway.
  ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  if (plan.working_dir && ::chdir(plan.working_dir->c_str()) != 0) report_and_exit(error_fd);
  ::execve(plan.program.c_str(), plan.argv.data(), plan.envp.data());
  report_and_exit(error_fd);
}

Result<pid_t> fork_and_exec(const SpawnPlan& plan) {
  PipeEnds error_pipe = TRY(make_pipe());
  const pid_t parent = ::getpid();
  const pid_t pid = ::vfork();  // see the design notes at the top
  if (pid < 0) return fail(last_os_error_text());
  if (pid == 0) run_child(plan, error_pipe.write.get(), parent);

  // Also from this side, so the group exists before anyone can signal it.
  if (plan.own_group) ::setpgid(pid, pid);
  error_pipe.write.reset();
  int child_error = 0;
  const ssize_t got =
      detail::read_retrying(error_pipe.read.get(), reinterpret_cast<char*>(&child_error), sizeof child_error);
  if (got == 0) return pid;  // exec succeeded: the pipe closed with it

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (got == static_cast<ssize_t>(sizeof child_error)) return fail(os_error_text(child_error));
  return fail(os_error_text(got < 0 ? errno : EIO));
}

// The one thread that forks (see the notes at the top).
class Spawner {
 public:
  Spawner() : owner_(::getpid()) {}

  Result<pid_t> spawn(const SpawnPlan& plan) {
    std::packaged_task<Result<pid_t>()> task([&plan] { return fork_and_exec(plan); });
    auto result = task.get_future();
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(task));
    }
    wake_.notify_one();
    return result.get();
  }

  pid_t owner() const { return owner_; }

  void run() {
    for (;;) {
      std::packaged_task<Result<pid_t>()> job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return !jobs_.empty(); });
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

 private:
  pid_t owner_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::packaged_task<Result<pid_t>()>> jobs_;
};

Spawner& spawner() {
  static std::atomic<Spawner*> current{nullptr};
  static std::mutex creation;
  Spawner* existing = current.load(std::memory_order_acquire);
  // After a fork() the copied Spawner has no thread in this process: make a fresh one (the old
  // object belongs to the process we were forked from and is left alone).
  if (existing && existing->owner() == ::getpid()) return *existing;
  std::lock_guard lock(creation);
  existing = current.load(std::memory_order_acquire);
  if (existing && existing->owner() == ::getpid()) return *existing;
  auto* fresh = new Spawner();  // lives as long as the process
  // The thread takes no signals meant for the program.
  sigset_t all;
  sigfillset(&all);
  sigset_t old_mask;
  pthread_sigmask(SIG_SETMASK, &all, &old_mask);
  std::thread(&Spawner::run, fresh).detach();
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  current.store(fresh, std::memory_order_release);
  return *fresh;
}

bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

ExitStatus decode_status(int status) {
  ExitStatus exit;
  if (WIFEXITED(status))
    exit.code = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    exit.signal = WTERMSIG(status);
  return exit;
}

void reap_in_background(pid_t pid) {
  try {
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the zombie stays until this program ends.
  }
}

}  // namespace

std::string ExitStatus::text() const {
  if (code) return "exit code: " + std::to_string(*code);
  if (signal) return "signal: " + std::to_string(*signal);
  return "exit code: unknown";
}

struct Process::State {
  pid_t pid = -1;
  pid_t pgid = -1;             // own process group of a kill-on-close child
  bool job_available = false;  // counted in the job registry until taken
  ~State() {
    if (job_available) detail::unregister_job_group(pgid);
  }
  std::optional<WritePipe> stdin_pipe;
  std::optional<ReadPipe> stdout_pipe;
  std::optional<ReadPipe> stderr_pipe;

  std::mutex mutex;
  std::optional<ExitStatus> status;  // set once reaped

  // With `mutex` held: reap if ended.
  Result<std::optional<ExitStatus>> reap_if_ended() {
    if (status) return status;
    int raw = 0;
    pid_t got;
    do {
      got = ::waitpid(pid, &raw, WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return fail(last_os_error_text());
    if (got == 0) return std::optional<ExitStatus>();
    status = decode_status(raw);
    return status;
  }
};

Process::Process(std::unique_ptr<State> state) : state_(std::move(state)) {}
Process::Process(Process&& other) noexcept = default;

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    if (state_ && !state_->status) reap_in_background(state_->pid);
    state_ = std::move(other.state_);
  }
  return *this;
}

Process::~Process() {
  if (state_ && !state_->status) reap_in_background(state_->pid);
}

int Process::pid() const { return state_ ? state_->pid : -1; }

std::optional<WritePipe> Process::take_stdin() {
  if (!state_) return std::nullopt;
  return std::exchange(state_->stdin_pipe, std::nullopt);
}

std::optional<ReadPipe> Process::take_stdout() {
  if (!state_) return std::nullopt;
  return std::exchange(state_->stdout_pipe, std::nullopt);
}

std::optional<ReadPipe> Process::take_stderr() {
  if (!state_) return std::nullopt;
  return std::exchange(state_->stderr_pipe, std::nullopt);
}

std::optional<JobHandle> Process::take_job_handle() {
  if (!state_ || !state_->job_available) return std::nullopt;
  JobHandle handle(state_->pgid);
  state_->job_available = false;
  detail::unregister_job_group(state_->pgid);
  return handle;
}

Result<std::optional<ExitStatus>> Process::try_wait() {
  if (!state_) return fail(os_error_text(ECHILD));
  std::lock_guard lock(state_->mutex);
  return state_->reap_if_ended();
}

Result<ExitStatus> Process::wait() {
  if (!state_) return fail(os_error_text(ECHILD));
  for (;;) {
    {
      std::lock_guard lock(state_->mutex);
      if (state_->status) return *state_->status;
    }
    // Block until it ends, but leave the reaping to the locked step below.
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(state_->pid), &info, WEXITED | WNOWAIT) != 0 && errno != EINTR) {
      const int error_number = errno;
      std::lock_guard lock(state_->mutex);
      if (state_->status) return *state_->status;
      return fail(os_error_text(error_number));
    }
    std::lock_guard lock(state_->mutex);
    auto reaped = TRY(state_->reap_if_ended());
    if (reaped) return *reaped;
  }
}

Result<std::optional<ExitStatus>> Process::wait_for(std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + limit;
  auto delay = std::chrono::milliseconds(1);
  // A pidfd becomes readable when the process ends, so no polling is needed where the kernel
  // has one.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, state_ ? state_->pid : -1, 0));
  Fd pidfd_owner(pidfd);
  for (;;) {
    auto ended = TRY(try_wait());
    if (ended) return ended;
    const auto now = Clock::now();
    if (now >= deadline) return std::optional<ExitStatus>();
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    if (pidfd >= 0) {
      pollfd entry{pidfd, POLLIN, 0};
      ::poll(&entry, 1, static_cast<int>(std::min<long long>(remaining.count(), 1'000'000)));
    } else {
      std::this_thread::sleep_for(std::min(delay, remaining));
      delay = std::min(delay * 2, std::chrono::milliseconds(50));
    }
  }
}

Status Process::terminate() {
  if (!state_) return {};
  std::lock_guard lock(state_->mutex);
  if (state_->status) return {};
  if (::kill(state_->pid, SIGKILL) != 0 && errno != ESRCH) return fail(last_os_error_text());
  if (state_->pgid > 0 && ::kill(-state_->pgid, SIGKILL) != 0 && errno != ESRCH) return fail(last_os_error_text());
  return {};
}

Result<Process> start_process(const ProcessOptions& options) {
  if (options.argv.empty() || options.argv.front().empty()) return fail(os_error_text(ENOENT));
  for (const auto& argument : options.argv)
    if (has_nul(argument)) return fail(os_error_text(EINVAL));

  if (detail::processes_closed()) return fail(std::string(kProcessesClosed));
  SpawnPlan plan;
  plan.own_group = options.kill_on_close;

  // The environment: ours, with the overlay applied.
  for (char** entry = environ; entry && *entry; ++entry) plan.env_storage.emplace_back(*entry);
  for (const auto& [name, value] : options.environment) {
    if (name.empty() || name.find('=') != std::string::npos || has_nul(name) || (value && has_nul(*value)))
      return fail(os_error_text(EINVAL));
    const std::string prefix = name + "=";
    std::erase_if(plan.env_storage, [&](const std::string& entry) { return entry.starts_with(prefix); });
    if (value) plan.env_storage.push_back(prefix + *value);
  }

  // The job mark (its digits are the child's to fill in): replaces one inherited from a job of
  // ours that started us, or of another program.
  const std::string mark_name = std::string(kJobMarkVariable) + "=";
  std::erase_if(plan.env_storage, [&](const std::string& entry) { return entry.starts_with(mark_name); });
  if (options.kill_on_close) plan.env_storage.push_back(job_mark_prefix() + std::string(kJobMarkWidth, '0'));

  // The program: a path as given, or a name looked up on the child's PATH.
  const std::string& program = options.argv.front();
  if (program.find('/') != std::string::npos) {
    plan.program = program;
  } else {
    std::optional<std::string> path_value;
    for (const auto& entry : plan.env_storage)
      if (entry.starts_with("PATH=")) path_value = entry.substr(5);
    auto found = path_value ? find_in_path(program, *path_value) : find_in_path(program);
    if (!found) return fail(os_error_text(ENOENT));
    plan.program = found->string();
  }
  if (options.working_dir) {
    plan.working_dir = options.working_dir->string();
    if (has_nul(*plan.working_dir)) return fail(os_error_text(EINVAL));
  }

  plan.argv_storage = options.argv;
  for (auto& argument : plan.argv_storage) plan.argv.push_back(argument.data());
  plan.argv.push_back(nullptr);
  for (auto& entry : plan.env_storage) plan.envp.push_back(entry.data());
  plan.envp.push_back(nullptr);
  if (options.kill_on_close) {
    std::string& mark = plan.env_storage.back();
    plan.job_mark_digits = mark.data() + mark.size() - kJobMarkWidth;
    plan.job_mark_width = kJobMarkWidth;
  }

  // The standard streams. Child-side ends are closed here once the child has them.
  Fd null_device;
  const Stdio modes[3] = {options.stdin_mode, options.stdout_mode, options.stderr_mode};
  Fd child_side[3];
  Fd parent_side[3];
  for (int stream = 0; stream < 3; ++stream) {
    switch (modes[stream]) {
      case Stdio::Inherit:
        break;
      case Stdio::Null:
        if (null_device.get() < 0) {
          const int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
          if (fd < 0) return fail(last_os_error_text());
          null_device = TRY(above_standard_streams(Fd(fd)));
        }
        plan.stdio[stream] = null_device.get();
        break;
      case Stdio::Pipe: {
        PipeEnds ends = TRY(make_pipe());
        if (stream == 0) {
          child_side[stream] = std::move(ends.read);
          parent_side[stream] = std::move(ends.write);
        } else {
          child_side[stream] = std::move(ends.write);
          parent_side[stream] = std::move(ends.read);
        }
        plan.stdio[stream] = child_side[stream].get();
        break;
      }
    }
  }

  const pid_t pid = TRY(spawner().spawn(plan));

  auto state = std::make_unique<Process::State>();
  state->pid = pid;
  if (options.kill_on_close) {
    state->pgid = pid;
    // Shutdown may have begun while the child was being started: then it ends at once.
    if (!detail::register_job_group(pid)) {
      detail::end_job_group(pid);
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return fail(std::string(kProcessesClosed));
    }
    state->job_available = true;
  }
  if (parent_side[0].get() >= 0) state->stdin_pipe.emplace(parent_side[0].release());
  if (parent_side[1].get() >= 0) state->stdout_pipe.emplace(parent_side[1].release());
  if (parent_side[2].get() >= 0) state->stderr_pipe.emplace(parent_side[2].release());
  return Process(std::move(state));
}

namespace {

std::string time_limit_text(std::chrono::milliseconds limit) {
  if (limit.count() % 1000 == 0) {
    const long long seconds = limit.count() / 1000;
    return std::string(kTimedOutPrefix) + std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
  }
  return std::string(kTimedOutPrefix) + std::to_string(limit.count()) + " milliseconds";
}

}  // namespace

Result<ProcessOutput> run_to_end(ProcessOptions options, std::string_view stdin_bytes,
                                 std::optional<std::chrono::milliseconds> time_limit) {
  using Clock = std::chrono::steady_clock;
  options.stdout_mode = Stdio::Pipe;
  options.stderr_mode = Stdio::Pipe;
  Process process = TRY(start_process(options));
  std::optional<JobHandle> job = process.take_job_handle();
  // Readable once the child has ended: then the rest of its job goes (see the header).
  Fd ended;
  if (job) ended = Fd(static_cast<int>(::syscall(SYS_pidfd_open, process.pid(), 0)));
  const auto deadline = time_limit ? std::optional(Clock::now() + *time_limit) : std::nullopt;
  std::optional<ReadPipe> out = process.take_stdout();
  std::optional<ReadPipe> err = process.take_stderr();
  std::optional<WritePipe> in = process.take_stdin();
  if (in && stdin_bytes.empty()) in.reset();
  if (in) ::fcntl(in->fd(), F_SETFL, ::fcntl(in->fd(), F_GETFL) | O_NONBLOCK);

  ProcessOutput output;
  auto abandon = [&process, &job](std::string message) -> Result<ProcessOutput> {
    if (job) job->close();
    (void)process.terminate();
    (void)process.wait();
    return fail(std::move(message));
  };

  // Both output streams are drained while the input is written, so a child that fills one pipe
  // before reading the other never deadlocks with us.
  char chunk[16 * 1024];
  while (out || err) {
    pollfd entries[4];
    int count = 0;
    int out_index = -1, err_index = -1, in_index = -1, ended_index = -1;
    if (out) out_index = count, entries[count++] = pollfd{out->fd(), POLLIN, 0};
    if (err) err_index = count, entries[count++] = pollfd{err->fd(), POLLIN, 0};
    if (in) in_index = count, entries[count++] = pollfd{in->fd(), POLLOUT, 0};
    if (ended.get() >= 0) ended_index = count, entries[count++] = pollfd{ended.get(), POLLIN, 0};
    int wait_ms = -1;
    if (deadline) {
      const auto now = Clock::now();
      if (now >= *deadline) return abandon(time_limit_text(*time_limit));
      wait_ms = static_cast<int>(
          std::min<long long>(std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count(), 1'000'000));
    }
    if (::poll(entries, static_cast<nfds_t>(count), wait_ms) < 0) {
      if (errno == EINTR) continue;
      return abandon(last_os_error_text());
    }
    if (ended_index >= 0 && entries[ended_index].revents != 0) {
      // The child has ended: what it left running (holding our pipes, perhaps) goes now; what
      // it wrote is still in the pipes.
      if (job) job->close();
      ended.reset();
    }
    auto drain = [&](int index, std::optional<ReadPipe>& pipe, std::string& into) -> Status {
      if (index < 0 || entries[index].revents == 0) return {};
      const std::size_t got = TRY(pipe->read(chunk, sizeof chunk));
      if (got == 0)
        pipe.reset();
      else
        into.append(chunk, got);
      return {};
    };
    if (auto status = drain(out_index, out, output.stdout_bytes); !status) return abandon(status.error());
    if (auto status = drain(err_index, err, output.stderr_bytes); !status) return abandon(status.error());
    if (in_index >= 0 && entries[in_index].revents != 0) {
      const ssize_t written = detail::write_without_sigpipe(in->fd(), stdin_bytes.data(), stdin_bytes.size());
      if (written >= 0) {
        stdin_bytes.remove_prefix(static_cast<std::size_t>(written));
        if (stdin_bytes.empty()) in.reset();  // end of input for the child
      } else if (errno == EPIPE) {
        in.reset();  // the child does not want (more) input; its output still counts
      } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
        return abandon(last_os_error_text());
      }
    }
  }
  in.reset();
  output.status = TRY(process.wait());
  return output;
}

}  // namespace tarvoni::platform
