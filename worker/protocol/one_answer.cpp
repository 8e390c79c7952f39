/*
 * Sends a value or a refusal as one newline-ended line in a single write, flushes it, and returns
 * the exit code so a mode can end with the call.
 */
#include "worker/protocol/one_answer.hpp"

#include "contract/worker_failures.hpp"

namespace tarvoni::worker {

int print_answer(std::FILE* out, const Json& value) {
  const std::string text = to_compact_json(value) + "\n";
  std::fwrite(text.data(), 1, text.size(), out);
  std::fflush(out);
  return 0;
}

int print_refusal(std::FILE* err, const Error& error, int code) {
  const std::string line = to_compact_json(contract::refusal_event(error)) + "\n";
  std::fwrite(line.data(), 1, line.size(), err);
  std::fflush(err);
  return code;
}

}  // namespace tarvoni::worker
