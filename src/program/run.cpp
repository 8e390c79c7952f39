#include "program/run.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/folders.hpp"
#include "commands/dispatcher.hpp"
#include "context/app_context.hpp"
#include "context/embedded_files.hpp"
#include "program/context_thread.hpp"
#include "program/shell_config_from_context.hpp"
#include "program/shutdown.hpp"
#include "program/single_instance.hpp"
#include "program/start_checks.hpp"
#include "program/startup.hpp"
#include "shell/shell.hpp"
#include "states/managed_states.hpp"

namespace tarvoni::program {

namespace {

constexpr int kFatalExitCode = 101;
constexpr int kNoDesktopExitCode = 1;

// Tells WebKitWebDriver's sessions that this run may be driven.
constexpr std::string_view kAutomationFlag = "--automation";
// In a driven run: the file that answers the next file dialog (end-to-end tests cannot click one).
constexpr const char* kDialogAnswerSetting = "TARVONI_TEST_DIALOG_ANSWER";

}  // namespace

int run(std::vector<std::string> arguments) {
  set_program_signals();
  bool automation = false;
  if (auto it = std::find(arguments.begin(), arguments.end(), kAutomationFlag); it != arguments.end()) {
    automation = true;
    arguments.erase(it);
  }

  states::ManagedStates states = states::create_managed_states();

  auto built = build_context_on_thread([] { return context::generated_context(context::embedded_interface()); });
  if (built.failure == ContextThreadFailure::ThreadNotCreated)
    return report_start_failure("unable to create thread with 8MiB stack", kFatalExitCode);
  if (!built.context)
    return report_start_failure("the generated application context failed during its creation: " + built.error,
                                kFatalExitCode);
  if (auto missing = missing_desktop_session()) return report_start_failure(*missing, kNoDesktopExitCode);
  if (auto data = app::app_data_dir_path(); !data)
    std::fprintf(stderr,
                 "Tarvoni: the user's folders are unknown (%s): data, cache and output folders are "
                 "unavailable until HOME or the XDG folders are set.\n",
                 data.error().c_str());

  SingleInstance instance = claim_single_instance(arguments);
  if (instance.exit_code) return *instance.exit_code;

  shell::ShellConfig config = shell_config_from_context(*built.context);
  config.automation = automation;
  if (const char* answers = std::getenv(kDialogAnswerSetting); automation && answers != nullptr && *answers != '\0')
    config.dialog_answer_file = std::filesystem::path(answers);
  commands::CommandDispatcher* dispatcher_slot = nullptr;
  config.handle_command = [&dispatcher_slot](const std::string& command, const Json& args, const std::string&,
                                             shell::CommandReply reply) {
    dispatcher_slot->dispatch(command, args, std::move(reply));
  };

  shell::Shell shell(std::move(config));
  commands::CommandDispatcher dispatcher(shell.app_handle(), states);
  dispatcher_slot = &dispatcher;

  shell.on_setup([&states](shell::Shell& s) { setup(s, states); });
  shell.on_second_launch([](shell::Shell& s, const std::vector<std::string>& args, const std::string& cwd) {
    focus_splash_or_main(s, args, cwd);
  });
  hand_later_launches_to(instance, shell);
  const int code = shell.run(arguments);
  instance.lock.reset();  // no later launch reaches the shell from here on

  // The last window has closed. Everything that may still use the shell's application handle
  // ends first; the dispatcher, the shell and the states are destroyed after (in that order, on
  // the way out of this function).
  if (!end_background_work(dispatcher, states)) {
    std::fputs("Tarvoni: work still running at exit was abandoned\n", stderr);
    std::fflush(nullptr);
    std::_Exit(code);
  }
  return code;
}

}  // namespace tarvoni::program
