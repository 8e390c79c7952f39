#pragma once
// A command's reply for a caller on the main loop (the command channel's page; the results bench,
// which takes the same road): the answer may come from any thread, its text (command_answer.hpp)
// is made there and handed to `send` on the main thread, once. The last copy of the reply may go
// in any thread; `send` is called and released on the main thread only. A call whose command
// dropped the reply unanswered still gets its one answer ("command failed"). Made on the main
// thread, which stays awake a short while for the answer (main_loop_tasks.hpp).
#include <functional>
#include <string>

#include "shell/shell_config.hpp"

namespace tarvoni::shell {

using AnswerSender = std::function<void(const std::string& text)>;

CommandReply reply_on_main(AnswerSender send);

}  // namespace tarvoni::shell
