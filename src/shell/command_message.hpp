#pragma once
// One message of the command channel, {"command": <name>, "args": <object>}, read from the page's
// text with fixed limits, so that no single call can take the program down: the text is refused
// before parsing when it is too large or nested too deep, and parsed strictly (a repeated key or a
// NUL byte is an error, not a value silently kept or cut).
#include <cstddef>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::shell {

// The largest legal argument (subtitle cues, framing corrections) holds 2,097,152 bytes; inside a
// JSON string it may grow to six times that (every byte a "\u00XX" escape), so 16 MiB leaves room
// for the worst case and the rest of the message.
inline constexpr std::size_t kMaxCommandMessageBytes = 16 * 1024 * 1024;
// Far deeper than any real argument, far shallower than what the parser's callers can survive.
inline constexpr std::size_t kMaxCommandMessageDepth = 128;
struct CommandMessage {
  std::string command;
  Json args;  // always an object
};

// The message, or "invalid command message: <reason>".
Result<CommandMessage> parse_command_message(std::string_view text);

}  // namespace tarvoni::shell
