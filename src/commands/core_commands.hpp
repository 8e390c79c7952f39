#pragma once
// The commands of the application core: cache clean-up, AI configuration, output folders,
// configuration files, diagnostics report and notifications.
#include "commands/command_table.hpp"

namespace tarvoni::commands {

void register_core_commands(CommandTable& table);

}  // namespace tarvoni::commands
