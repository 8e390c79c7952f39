#pragma once
// Driving tests/fixtures/fake_worker, the scripted stand-in for worker processes.
//
//   TempDir dir;
//   FakeWorker worker(dir.path());
//   worker.scenario().stdout_line("ready").wait_line_obeying_cancel("cancelled", 3);
//   ASSERT_TRUE(worker.write_scenario());
//   auto options = worker.options({"--mode", "x"});   // argv = fake_worker, then these
//   ... start_process(options) ...
//   auto record = worker.record();   // argv, cwd, environment, stdin lines
//
// Code under test that builds its own argv and environment can still be pointed at the worker:
// worker.export_environment(env) puts FAKE_WORKER_SCENARIO/RECORD into this process's
// environment for the child to inherit.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "platform/process.hpp"
#include "support/temp_home.hpp"

namespace tarvoni::testing {

// Path of the fake worker script (an executable python3 script).
std::filesystem::path fake_worker_path();

class FakeWorkerScenario {
 public:
  FakeWorkerScenario& stdout_line(std::string_view text);
  // Exactly these bytes (any, including invalid UTF-8); no "\n" is added.
  FakeWorkerScenario& stdout_bytes(std::string_view raw);
  // Compact JSON and "\n".
  FakeWorkerScenario& stdout_json(const nlohmann::json& value);
  FakeWorkerScenario& stderr_line(std::string_view text);
  FakeWorkerScenario& stderr_bytes(std::string_view raw);
  FakeWorkerScenario& sleep_ms(int milliseconds);
  // Reads one stdin line. Obeying: the line `cancel_line` makes it print `reply` (when not empty)
  // and exit with `exit_code`.
  FakeWorkerScenario& wait_line();
  FakeWorkerScenario& wait_line_obeying_cancel(std::string_view reply, int exit_code,
                                               std::string_view cancel_line = "cancel");
  FakeWorkerScenario& wait_line_ignoring_cancel();
  // Exits with `exit_code` when stdin ends while waiting for a line.
  FakeWorkerScenario& wait_line_or_exit_at_eof(int exit_code);
  // Reads (and records) every line until the end of stdin, optionally obeying a cancel line.
  FakeWorkerScenario& read_stdin_to_end();
  FakeWorkerScenario& read_stdin_to_end_obeying_cancel(std::string_view reply, int exit_code,
                                                       std::string_view cancel_line = "cancel");
  // Prints prefix + line for every stdin line until the end of stdin.
  FakeWorkerScenario& echo_stdin_to_end(std::string_view prefix = "");
  // A long sleeper in the worker's process group; its pid is written to `pid_file`.
  FakeWorkerScenario& spawn_child(const std::filesystem::path& pid_file);
  // The same sleeper escaping: its own session (setsid), holding the worker's stdout and stderr.
  FakeWorkerScenario& spawn_escaping_child(const std::filesystem::path& pid_file);
  FakeWorkerScenario& close_stdout(bool also_stderr = false);
  FakeWorkerScenario& exit_with(int code);
  FakeWorkerScenario& die_by_signal(int signal);
  // Exit code after the last step (default 0).
  FakeWorkerScenario& final_exit_code(int code);
  // Which variables the record keeps (absent ones recorded as missing), or all of them.
  FakeWorkerScenario& record_environment(std::vector<std::string> names);
  FakeWorkerScenario& record_all_environment();
  // Any step the script knows, as JSON.
  FakeWorkerScenario& step(nlohmann::json step);

  nlohmann::json to_json() const;
  Status write(const std::filesystem::path& file) const;

 private:
  nlohmann::json steps_ = nlohmann::json::array();
  nlohmann::json record_env_ = nlohmann::json::array();
  int exit_code_ = 0;
};

struct FakeWorkerRecord {
  std::vector<std::string> argv;  // argv[0] is the script's own path
  std::string cwd;
  int pid = 0;
  std::map<std::string, std::optional<std::string>> environment;
  std::vector<std::string> stdin_lines;  // invalid UTF-8 arrives as U+FFFD
  bool stdin_eof = false;
  std::vector<int> children;
  int steps_done = 0;
};

Result<FakeWorkerRecord> read_fake_worker_record(const std::filesystem::path& file);

// A scenario file and a record file in `folder`, and the options that start the worker with them.
class FakeWorker {
 public:
  explicit FakeWorker(std::filesystem::path folder, std::string_view name = "worker");

  FakeWorkerScenario& scenario() { return scenario_; }
  Status write_scenario() const;
  const std::filesystem::path& scenario_file() const { return scenario_file_; }
  const std::filesystem::path& record_file() const { return record_file_; }

  // FAKE_WORKER_SCENARIO and FAKE_WORKER_RECORD as an environment overlay.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment() const;
  // Puts the two variables into this process's environment (restored by `scope`).
  void export_environment(ScopedEnvironment& scope) const;
  // argv = { fake_worker_path(), args... } with the environment above; stdio as given.
  platform::ProcessOptions options(std::vector<std::string> args = {},
                                   platform::Stdio stdin_mode = platform::Stdio::Pipe,
                                   platform::Stdio stdout_mode = platform::Stdio::Pipe,
                                   platform::Stdio stderr_mode = platform::Stdio::Pipe) const;

  Result<FakeWorkerRecord> record() const { return read_fake_worker_record(record_file_); }

 private:
  std::filesystem::path scenario_file_;
  std::filesystem::path record_file_;
  FakeWorkerScenario scenario_;
};

// Whether a process with this pid exists and is not a zombie.
bool process_is_alive(int pid);
// Polls until `done()` or the limit (a quiet machine's, stretched by the run's slowness); true when done.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace tarvoni::testing
