#pragma once
// The commands of tools and diagnostics: machine load, GPU tools, worker reports and benchmark,
// the narration voice test, the dependency check, the dedicated Chrome session and CapCut export.
#include "commands/command_table.hpp"

namespace tarvoni::commands {

void register_tools_commands(CommandTable& table);

}  // namespace tarvoni::commands
