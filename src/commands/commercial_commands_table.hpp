#pragma once
// The commands of the account and social publishing.
#include "commands/command_table.hpp"

namespace tarvoni::commands {

void register_commercial_commands(CommandTable& table);

}  // namespace tarvoni::commands
