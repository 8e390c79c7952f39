#include "shell/main_loop_reply.hpp"

#include <atomic>
#include <memory>
#include <optional>

#include "shell/command_answer.hpp"
#include "shell/main_loop_tasks.hpp"

namespace tarvoni::shell {

namespace {

class PendingReply {
 public:
  explicit PendingReply(AnswerSender send) : send_(std::move(send)) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  // The last copy of the call's reply: `send` goes to the main thread, with the failure answer
  // when nothing answered.
  ~PendingReply() {
    std::optional<std::string> unanswered;
    if (claim()) unanswered = command_answer_text(fail("command failed"));
    run_on_main([send = std::move(send_), unanswered = std::move(unanswered)] {
      if (!unanswered) return;
      answer_arrived();
      send(*unanswered);
    });
  }

  // True for the first answer only.
  bool claim() { return !answered_.exchange(true); }

  // Main thread only.
  void send(const std::string& text) const {
    answer_arrived();
    send_(text);
  }

 private:
  AnswerSender send_;
  std::atomic<bool> answered_{false};
};

}  // namespace

CommandReply reply_on_main(AnswerSender send) {
  answer_awaited();
  auto pending = std::make_shared<PendingReply>(std::move(send));
  return [pending](Result<std::string> result) {
    if (!pending->claim()) return;
    run_on_main([pending, text = command_answer_text(std::move(result))] { pending->send(text); });
  };
}

}  // namespace tarvoni::shell
