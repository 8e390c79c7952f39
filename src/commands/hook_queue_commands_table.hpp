#pragma once
// The nine commands of the hook queue.
#include "commands/command_table.hpp"

namespace tarvoni::commands {

void register_hook_queue_commands(CommandTable& table);

}  // namespace tarvoni::commands
