#pragma once
// The commands of the processing worker and jobs: previews, probes, prefetch, playlist
// resolution and the highlight reel.
#include "commands/command_table.hpp"

namespace tarvoni::commands {

void register_worker_commands(CommandTable& table);

}  // namespace tarvoni::commands
