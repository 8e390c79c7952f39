#pragma once
// The Edit Workspace's commands: re-rendering a clip and cancelling a render, the edit contexts,
// assets and their progress, the analysis window, review status, version restore, intro preview,
// subtitle translation and the effective framing.
#include "commands/command_table.hpp"

namespace tarvoni::commands {

void register_editor_commands(CommandTable& table);

}  // namespace tarvoni::commands
