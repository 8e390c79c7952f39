/*
 * Turns one message's text into a command name and an args object. The first check that fails ends
 * the reading with a refusal, and keys other than those two are ignored.
 */
#include "shell/command_message.hpp"

namespace tarvoni::shell {

Result<CommandMessage> parse_command_message(std::string_view text) {
  auto refused = [](const std::string& reason) { return fail("invalid command message: " + reason); };
  auto parsed = parse_json_message(text, {kMaxCommandMessageBytes, kMaxCommandMessageDepth});
  if (!parsed) return refused(parsed.error());
  if (!parsed->is_object()) return refused("not an object");
  auto command = parsed->find("command");
  if (command == parsed->end() || !command->is_string()) return refused("`command` must be a text");
  CommandMessage message{command->get<std::string>(), Json::object()};
  // Absent or null args keep the empty object set above, so that args stays an object.
  if (auto args = parsed->find("args"); args != parsed->end() && !args->is_null()) {
    if (!args->is_object()) return refused("`args` must be an object");
    message.args = std::move(*args);
  }
  return message;
}

}  // namespace tarvoni::shell
