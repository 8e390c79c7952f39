#pragma once
// The commands of updates: check, download, apply.
#include "commands/command_table.hpp"

namespace tarvoni::commands {

void register_updates_commands(CommandTable& table);

}  // namespace tarvoni::commands
