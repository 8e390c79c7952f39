// The command channel's message reading: {"command": <text>, "args": <object>} with the size,
// NUL and nesting limits checked before the strict parse.
#include <cstdlib>

#include "fuzz/fuzz_input.hpp"
#include "shell/command_message.hpp"

using namespace tarvoni;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto message = shell::parse_command_message(fuzz::as_text(data, size));
  if (message) {
    if (!message->args.is_object()) std::abort();
    (void)to_compact_json(message->args);  // what the dispatcher and a refusal text do with it
  } else if (!message.error().starts_with("invalid command message: ")) {
    std::abort();
  }
  return 0;
}
