#pragma once
// The commands of multi-stream monitoring that exist so far: the results folder and the shutdown.
#include "commands/command_table.hpp"

namespace tarvoni::commands {

void register_multistream_commands(CommandTable& table);

}  // namespace tarvoni::commands
