#include "program/run.hpp"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "states/managed_states.hpp"
#include "program/context_thread.hpp"
#include "program/shell_config_from_context.hpp"
#include "program/startup.hpp"
#include "commands/dispatcher.hpp"
#include "context/app_context.hpp"
#include "context/embedded_files.hpp"
#include "shell/shell.hpp"

namespace tarvoni::program {

namespace {

constexpr int kFatalExitCode = 101;

// Tells WebKitWebDriver's sessions that this run may be driven.
constexpr std::string_view kAutomationFlag = "--automation";

}  // namespace

int run(std::vector<std::string> arguments) {
  bool automation = false;
  if (auto it = std::find(arguments.begin(), arguments.end(), kAutomationFlag); it != arguments.end()) {
    automation = true;
    arguments.erase(it);
  }

  states::ManagedStates states = states::create_managed_states();

  auto built = build_context_on_thread([] { return context::generated_context(context::embedded_interface()); });
  if (built.failure == ContextThreadFailure::ThreadNotCreated) {
    std::fputs("unable to create thread with 8MiB stack\n", stderr);
    return kFatalExitCode;
  }
  if (!built.context) {
    std::fprintf(stderr, "the generated application context failed during its creation: %s\n", built.error.c_str());
    return kFatalExitCode;
  }

  shell::ShellConfig config = shell_config_from_context(*built.context);
  config.automation = automation;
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
  return shell.run(arguments);
}

}  // namespace tarvoni::program
