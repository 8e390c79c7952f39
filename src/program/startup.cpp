#include "program/startup.hpp"

#include <iostream>

#include "app/folders.hpp"
#include "app/startup_migrations.hpp"
#include "hook_queue/hook_queue_restore.hpp"
#include "multistream/manager_channel.hpp"
#include "results/request_file.hpp"

namespace tarvoni::program {

void setup(shell::Shell& shell, states::ManagedStates& states) {
  app::run_startup_migrations(std::cerr);
  // Request files of a run that was killed; this run has written none yet.
  if (auto cache = app::cache_dir()) results::remove_stale_request_files(*cache);
  // Party Clip files of a manager that did not end by itself; this run has started none yet.
  multistream::remove_stale_party_work();
  hook_queue::restore_hook_queue(shell.app_handle(), states.hook_queue, states.budget, states.processing);
  if (shell.has_window("main")) {
    (void)shell.maximize_window("main");
    shell.apply_window_theme("main");
  }
}

void focus_splash_or_main(shell::Shell& shell, const std::vector<std::string>& arguments, const std::string&) {
  shell.handle_deep_link_arguments(arguments);
  std::string label = shell.has_window("splash") ? "splash" : shell.has_window("main") ? "main" : "";
  if (label.empty()) return;
  (void)shell.unminimize_window(label);
  (void)shell.show_window(label);
  (void)shell.focus_window(label);
}

}  // namespace tarvoni::program
