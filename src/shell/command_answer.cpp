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
    const ErrorCode code = result.error().code();
    // Written in this order (ok, error, code) so the answer reads like its record on the page.
    OrderedJson answer{{"ok", false}, {"error", std::move(result).error().message()}, {"code", error_code_name(code)}};
    text += answer.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
  }
  return text;
}

}  // namespace tarvoni::shell
