#pragma once
// The commands of clip results on disk: loading, opening, relinking and deleting a job's results,
// free disk space, the Edit Workspace windows, logo and music import, and the CapCut export's
// argument handling.
#include "commands/command_table.hpp"

namespace tarvoni::commands {

void register_results_commands(CommandTable& table);

}  // namespace tarvoni::commands
