#pragma once
// The text a call of the command channel is answered with. It reaches the page as the reply's
// error message, never as a script value made by the program (the program makes no script values
// of its own: a value of another script engine handed to the web engine's shared context corrupted
// the web engine's memory). The page's bridge tells an answer from a real failure of the channel
// by the prefix, then reads the JSON after it: {"ok":true,"value":<result>} or
// {"ok":false,"error":<message>,"code":<error code name>}.
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tarvoni::shell {

inline constexpr std::string_view kCommandAnswerPrefix = "tarvoni-answer:";

// `result` holds the command's JSON result as text (empty for none: null) or its error.
std::string command_answer_text(Result<std::string> result);

}  // namespace tarvoni::shell
