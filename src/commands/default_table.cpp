// The program's command table, kept apart from the dispatcher so that a dispatcher built on
// another table (tests) does not pull in every command body.
#include "commands/command_table.hpp"
#include "commands/commercial_commands_table.hpp"
#include "commands/core_commands.hpp"
#include "commands/dashboard_job_commands_table.hpp"
#include "commands/dispatcher.hpp"
#include "commands/editor_commands_table.hpp"
#include "commands/hook_queue_commands_table.hpp"
#include "commands/multistream_commands_table.hpp"
#include "commands/results_commands_table.hpp"
#include "commands/tools_commands_table.hpp"
#include "commands/updates_commands_table.hpp"
#include "commands/worker_commands_table.hpp"
#include "commands/youtube_commands_table.hpp"

namespace tarvoni::commands {

CommandTable default_command_table() {
  CommandTable table;
  register_core_commands(table);
  register_dashboard_job_commands(table);
  register_worker_commands(table);
  register_hook_queue_commands(table);
  register_results_commands(table);
  register_commercial_commands(table);
  register_tools_commands(table);
  register_multistream_commands(table);
  register_updates_commands(table);
  register_youtube_commands(table);
  register_editor_commands(table);
  return table;
}

CommandDispatcher::CommandDispatcher(app::AppHandle& app, states::ManagedStates& states)
    : CommandDispatcher(app, states, default_command_table()) {}

}  // namespace tarvoni::commands
