/*
 * Decides whether a launch goes on, hands itself to the running program or stops with a failure,
 * and lets the running program receive such launches. The claim must come first, since listening
 * starts only if it left a lock in the record. The claim writes the message as a JSON object with
 * "arguments" and "cwd" and the listener reads the same keys, so both sides must change together.
 */
#include "program/single_instance.hpp"

#include <cstdio>
#include <filesystem>

#include "app/folders.hpp"
#include "core/json.hpp"
#include "program/start_checks.hpp"

namespace tarvoni::program {

namespace {

constexpr int kAlreadyRunningExitCode = 1;

std::string working_folder() {
  std::error_code error;
  auto folder = std::filesystem::current_path(error);
  return error ? std::string() : folder.string();
}

}  // namespace

SingleInstance claim_single_instance(const std::vector<std::string>& arguments) {
  SingleInstance instance;
  if (platform::session_bus_available()) return instance;
  auto folder = app::app_data_dir_path();
  if (!folder) return instance;  // no data folder: no shared data to guard either
  auto lock = platform::InstanceLock::acquire(*folder);
  if (!lock) {
    std::fprintf(stderr, "Tarvoni: no session bus, and the instance lock could not be taken: %s\n",
                 lock.error().c_str());
    // A lock that fails with an error does not stop the launch: neither field is set, so the
    // program goes on without a lock and without listening.
    return instance;
  }
  // Two layers are told apart here: the outer result reports an error, the inner one is empty when
  // another program holds the lock.
  if (*lock) {
    instance.lock = std::move(*lock);
    return instance;
  }
  const Json message{{"arguments", arguments}, {"cwd", working_folder()}};
  // Arguments and folder names may hold bytes that are not valid UTF-8, on which dump would throw
  // by default; the replace handler puts a substitute character there.
  if (platform::send_to_instance(*folder, message.dump(-1, ' ', false, Json::error_handler_t::replace))) {
    std::fputs("Tarvoni is already running: this launch was handed to it.\n", stderr);
    instance.exit_code = 0;
    return instance;
  }
  instance.exit_code = report_start_failure("Tarvoni is already running.", kAlreadyRunningExitCode);
  return instance;
}

void hand_later_launches_to(SingleInstance& instance, shell::Shell& shell) {
  if (!instance.lock) return;
  auto listening = instance.lock->listen([&shell](std::string text) {
    auto message = parse_json(text);
    if (!message || !message->is_object()) return;
    std::vector<std::string> arguments;
    // Entries that are not strings are skipped and the rest keep their order: ["a", 5, "b"]
    // arrives as "a", "b".
    if (auto it = message->find("arguments"); it != message->end() && it->is_array())
      for (const auto& argument : *it)
        if (argument.is_string()) arguments.push_back(argument.get<std::string>());
    std::string cwd;
    if (auto it = message->find("cwd"); it != message->end() && it->is_string()) cwd = it->get<std::string>();
    shell.hand_over_launch(std::move(arguments), std::move(cwd));
  });
  if (!listening)
    std::fprintf(stderr, "Tarvoni: later launches cannot reach this one: %s\n", listening.error().c_str());
}

}  // namespace tarvoni::program
