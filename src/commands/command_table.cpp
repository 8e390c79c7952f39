/*
 * Keeps the entries in a map sorted by name, which gives names() its order and lets find() search
 * by string_view.
 */
#include "commands/command_table.hpp"

namespace tarvoni::commands {

bool CommandTable::add(CommandDef def) {
  // Copied, since def, its name included, is moved in the same call.
  auto name = def.name;
  return commands_.emplace(std::move(name), std::move(def)).second;
}

const CommandDef* CommandTable::find(std::string_view name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  out.reserve(commands_.size());
  for (const auto& [name, def] : commands_) out.push_back(name);
  return out;
}

}  // namespace tarvoni::commands
