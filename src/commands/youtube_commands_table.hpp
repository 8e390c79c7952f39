#pragma once
// The commands of YouTube publishing.
#include "commands/command_table.hpp"

namespace tarvoni::commands {

void register_youtube_commands(CommandTable& table);

}  // namespace tarvoni::commands
