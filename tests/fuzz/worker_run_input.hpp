#pragma once
// The harnesses of one-shot worker runs: a finished run built from the input, and the check that
// its answer reaches the interface (a value or a message, both written out as JSON there).
#include <cstdlib>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"
#include "core/utf8.hpp"
#include "fuzz/fuzz_input.hpp"
#include "platform/process.hpp"

namespace tarvoni::fuzz {

// The first byte picks how the run ended (exit code 0, exit code 1 or signal 9); the rest is its
// standard output up to the first NUL byte and its standard error after it.
inline platform::ProcessOutput worker_run(std::string_view text) {
  const auto [choice, rest] = take_choice(text);
  platform::ProcessOutput output;
  switch (choice % 3) {
    case 0:
      output.status.code = 0;
      break;
    case 1:
      output.status.code = 1;
      break;
    default:
      output.status.signal = 9;
      break;
  }
  const auto nul = rest.find('\0');
  output.stdout_bytes = std::string(rest.substr(0, nul));
  if (nul != std::string_view::npos) output.stderr_bytes = std::string(rest.substr(nul + 1));
  return output;
}

// The answer as the command channel sends it: a value, or a message that is valid UTF-8 (and,
// unless `empty_message_allowed`, says something).
inline void check_answer(const Result<Json>& answer, bool empty_message_allowed = false) {
  if (answer) {
    (void)to_compact_json(*answer);
    return;
  }
  if (!is_valid_utf8(answer.error())) std::abort();
  if (!empty_message_allowed && answer.error().empty()) std::abort();
  (void)to_compact_json(Json(answer.error()));
}

}  // namespace tarvoni::fuzz
