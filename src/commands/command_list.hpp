#pragma once
// The command table as data: the list the interface's own list of host commands is checked
// against (web/host/commands.ts).
#include "commands/command_table.hpp"
#include "core/json.hpp"

namespace tarvoni::commands {

// {"<name>": {"form": "sync"|"async", "args": {"<key>": "<kind name>", ...}}, ...}, names sorted.
Json command_list_json(const CommandTable& table);

}  // namespace tarvoni::commands
