#include "shell/command_answer.hpp"

#include "core/json.hpp"

namespace tarvoni::shell {

std::string command_answer_text(Result<std::string> result) {
  std::string text(kCommandAnswerPrefix);
  if (result) {
    text += "{\"ok\":true,\"value\":";
    text += result->empty() ? std::string_view("null") : std::string_view(*result);
    text += '}';
  } else {
    text += Json{{"ok", false}, {"error", std::move(result).error()}}.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  return text;
}

}  // namespace tarvoni::shell
