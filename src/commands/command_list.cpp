/*
 * Writes one object per table entry, pairing keys and kinds by position, so a kinds list shorter
 * than keys makes at() throw.
 */
#include "commands/command_list.hpp"

namespace tarvoni::commands {

Json command_list_json(const CommandTable& table) {
  Json list = Json::object();
  for (const auto& name : table.names()) {
    const CommandDef* def = table.find(name);
    Json args = Json::object();
    for (std::size_t i = 0; i < def->keys.size(); ++i) args[def->keys[i]] = def->kinds.at(i);
    list[name] = Json{{"form", def->form == Form::Synchronous ? "sync" : "async"}, {"args", std::move(args)}};
  }
  return list;
}

}  // namespace tarvoni::commands
