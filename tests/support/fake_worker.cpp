#include "support/fake_worker.hpp"

#include <fstream>
#include <sstream>
#include <thread>

#include "support/slowness.hpp"
#include "support/temp_home.hpp"

namespace tarvoni::testing {

namespace {

std::string to_hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : bytes) {
    hex += digits[byte >> 4];
    hex += digits[byte & 0xf];
  }
  return hex;
}

nlohmann::json cancel_step(std::string_view op, std::string_view reply, int exit_code, std::string_view cancel_line) {
  nlohmann::json step = {{"op", op}, {"cancel", "obey"}, {"cancel_line", cancel_line}, {"cancel_exit", exit_code}};
  if (!reply.empty()) step["cancel_output"] = reply;
  return step;
}

}  // namespace

std::filesystem::path fake_worker_path() {
  return std::filesystem::path(TARVONI_SOURCE_DIR) / "tests" / "fixtures" / "fake_worker";
}

FakeWorkerScenario& FakeWorkerScenario::step(nlohmann::json step) {
  steps_.push_back(std::move(step));
  return *this;
}

FakeWorkerScenario& FakeWorkerScenario::stdout_line(std::string_view text) {
  return step({{"op", "stdout"}, {"text", text}});
}
FakeWorkerScenario& FakeWorkerScenario::stdout_bytes(std::string_view raw) {
  return step({{"op", "stdout"}, {"hex", to_hex(raw)}});
}
FakeWorkerScenario& FakeWorkerScenario::stdout_json(const nlohmann::json& value) {
  return step({{"op", "stdout"}, {"json", value}});
}
FakeWorkerScenario& FakeWorkerScenario::stderr_line(std::string_view text) {
  return step({{"op", "stderr"}, {"text", text}});
}
FakeWorkerScenario& FakeWorkerScenario::stderr_bytes(std::string_view raw) {
  return step({{"op", "stderr"}, {"hex", to_hex(raw)}});
}
FakeWorkerScenario& FakeWorkerScenario::sleep_ms(int milliseconds) {
  return step({{"op", "sleep"}, {"ms", milliseconds}});
}
FakeWorkerScenario& FakeWorkerScenario::wait_line() { return step({{"op", "wait_line"}}); }
FakeWorkerScenario& FakeWorkerScenario::wait_line_obeying_cancel(std::string_view reply, int exit_code,
                                                                 std::string_view cancel_line) {
  return step(cancel_step("wait_line", reply, exit_code, cancel_line));
}
FakeWorkerScenario& FakeWorkerScenario::wait_line_ignoring_cancel() {
  return step({{"op", "wait_line"}, {"cancel", "ignore"}});
}
FakeWorkerScenario& FakeWorkerScenario::wait_line_or_exit_at_eof(int exit_code) {
  return step({{"op", "wait_line"}, {"eof_exit", exit_code}});
}
FakeWorkerScenario& FakeWorkerScenario::read_stdin_to_end() { return step({{"op", "read_to_eof"}}); }
FakeWorkerScenario& FakeWorkerScenario::read_stdin_to_end_obeying_cancel(std::string_view reply, int exit_code,
                                                                         std::string_view cancel_line) {
  return step(cancel_step("read_to_eof", reply, exit_code, cancel_line));
}
FakeWorkerScenario& FakeWorkerScenario::echo_stdin_to_end(std::string_view prefix) {
  return step({{"op", "echo_to_eof"}, {"prefix", prefix}});
}
FakeWorkerScenario& FakeWorkerScenario::spawn_child(const std::filesystem::path& pid_file) {
  return step({{"op", "spawn_child"}, {"pid_file", pid_file.string()}});
}
FakeWorkerScenario& FakeWorkerScenario::spawn_escaping_child(const std::filesystem::path& pid_file) {
  return step({{"op", "spawn_child"}, {"pid_file", pid_file.string()}, {"escape", true}});
}
FakeWorkerScenario& FakeWorkerScenario::close_stdout(bool also_stderr) {
  return step({{"op", "close_stdout"}, {"stderr", also_stderr}});
}
FakeWorkerScenario& FakeWorkerScenario::exit_with(int code) { return step({{"op", "exit"}, {"code", code}}); }
FakeWorkerScenario& FakeWorkerScenario::die_by_signal(int signal) {
  return step({{"op", "signal"}, {"signal", signal}});
}
FakeWorkerScenario& FakeWorkerScenario::final_exit_code(int code) {
  exit_code_ = code;
  return *this;
}
FakeWorkerScenario& FakeWorkerScenario::record_environment(std::vector<std::string> names) {
  record_env_ = names;
  return *this;
}
FakeWorkerScenario& FakeWorkerScenario::record_all_environment() {
  record_env_ = "*";
  return *this;
}

nlohmann::json FakeWorkerScenario::to_json() const {
  return {{"steps", steps_}, {"record_env", record_env_}, {"exit_code", exit_code_}};
}

Status FakeWorkerScenario::write(const std::filesystem::path& file) const {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << to_json().dump();
  out.close();
  if (!out) return fail("cannot write the fake worker scenario " + file.string());
  return {};
}

Result<FakeWorkerRecord> read_fake_worker_record(const std::filesystem::path& file) {
  auto text = read_text_file(file);
  if (!text) return fail("no fake worker record at " + file.string());
  nlohmann::json json = nlohmann::json::parse(*text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return fail("unreadable fake worker record " + file.string());
  FakeWorkerRecord record;
  try {
    record.argv = json.at("argv").get<std::vector<std::string>>();
    record.cwd = json.at("cwd").get<std::string>();
    record.pid = json.at("pid").get<int>();
    for (const auto& [name, value] : json.at("env").items())
      record.environment[name] = value.is_null() ? std::nullopt : std::optional<std::string>(value.get<std::string>());
    record.stdin_lines = json.at("stdin").get<std::vector<std::string>>();
    record.stdin_eof = json.at("stdin_eof").get<bool>();
    record.children = json.at("children").get<std::vector<int>>();
    record.steps_done = json.at("steps_done").get<int>();
  } catch (const nlohmann::json::exception& error) {
    return fail(std::string("malformed fake worker record: ") + error.what());
  }
  return record;
}

FakeWorker::FakeWorker(std::filesystem::path folder, std::string_view name)
    : scenario_file_(folder / (std::string(name) + "-scenario.json")),
      record_file_(folder / (std::string(name) + "-record.json")) {}

Status FakeWorker::write_scenario() const { return scenario_.write(scenario_file_); }

std::vector<std::pair<std::string, std::optional<std::string>>> FakeWorker::environment() const {
  return {{"FAKE_WORKER_SCENARIO", scenario_file_.string()}, {"FAKE_WORKER_RECORD", record_file_.string()}};
}

void FakeWorker::export_environment(ScopedEnvironment& scope) const {
  for (const auto& [name, value] : environment()) scope.set(name, *value);
}

platform::ProcessOptions FakeWorker::options(std::vector<std::string> args, platform::Stdio stdin_mode,
                                             platform::Stdio stdout_mode, platform::Stdio stderr_mode) const {
  platform::ProcessOptions options;
  options.argv.push_back(fake_worker_path().string());
  for (auto& arg : args) options.argv.push_back(std::move(arg));
  options.environment = environment();
  options.stdin_mode = stdin_mode;
  options.stdout_mode = stdout_mode;
  options.stderr_mode = stderr_mode;
  return options;
}

bool process_is_alive(int pid) {
  auto status = read_text_file("/proc/" + std::to_string(pid) + "/stat");
  if (!status) return false;
  // Field 3, after the parenthesised command name: Z is a zombie, X dead.
  const auto close = status->rfind(')');
  if (close == std::string::npos || close + 2 >= status->size()) return false;
  const char state = (*status)[close + 2];
  return state != 'Z' && state != 'X';
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + scaled(limit);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

}  // namespace tarvoni::testing
