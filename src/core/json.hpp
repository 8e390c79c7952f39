#pragma once
// JSON conventions shared by every subsystem.
// - Untyped values are `Json` (object keys sorted).
// - Typed records are written in field order through `OrderedJson` or explicit writers.
// - Files the user receives are pretty: two-space indentation, no line break at the end.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.hpp"

namespace tarvoni {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Arrays and objects inside one another that any reader here takes: copying, comparing and writing
// a value recurse once per level, so a deeper value read from a file or another program would
// overflow the stack wherever it went next.
inline constexpr std::size_t kMaxJsonNesting = 512;

// One JSON value and nothing else: trailing data (other than white space) and duplicate object
// keys are refused. The message names the problem.
Result<Json> parse_json_strict(std::string_view text);

// Limits checked on the raw text before a message from outside is parsed, so that neither a huge
// text nor deep nesting reaches the (recursive) parser, copier or writer.
struct JsonLimits {
  std::size_t max_bytes;
  std::size_t max_depth;  // levels of arrays and objects; brackets inside strings do not count
};

// True when the text opens more than `limit` arrays and objects inside one another.
bool json_nesting_exceeds(std::string_view text, std::size_t limit);

// parse_json_strict for a message from outside: first the size, a raw NUL byte anywhere and the
// nesting are checked on the text, then it is parsed strictly. Messages:
// "message too large: N bytes (the limit is M)", "message contains a NUL byte",
// "message nested deeper than M levels", or the strict parser's own.
Result<Json> parse_json_message(std::string_view text, JsonLimits limits);

// nlohmann's ordinary parse without exceptions: nothing on invalid input.
std::optional<Json> parse_json(std::string_view text);

// One JSON value (trailing data refused; a repeated key keeps its last value), or the reader's
// message naming the problem and where it is, without any prefix.
Result<Json> parse_json_reporting(std::string_view text);

// The message of an exception thrown by nlohmann (parse, type or encoding error) without its
// "[json.exception...] " prefix.
std::string json_error_text(const nlohmann::json::exception& error);

// Compact encoding (no spaces), as sent to workers and the interface.
std::string to_compact_json(const Json& value);
std::string to_compact_json(const OrderedJson& value);

// JSON text already in the compact encoding (as to_compact_json writes it), passed on as it is.
struct CompactJsonText {
  std::string text;
};

// Single values appended in the compact encoding, byte for byte as a Json holding them is written:
// a text (valid UTF-8, as the parser gives it) with only '"', '\\' and the control characters
// escaped, a number in its shortest round-trip form ("1.5", "100.0", "1e+300"; integers plain).
void append_json_string(std::string& out, std::string_view utf8);
void append_json_number(std::string& out, double value);
void append_json_number(std::string& out, std::int64_t value);
void append_json_number(std::string& out, std::uint64_t value);

// Compact encoding that refuses a text which is no valid UTF-8, with the writer's message.
Result<std::string> to_compact_json_strict(const Json& value);

// Two-space indentation, one member a line, no line break at the end.
std::string to_pretty_json(const Json& value);
std::string to_pretty_json(const OrderedJson& value);

// Pretty text (as to_pretty_json), or nothing once it would exceed `max_bytes`: the writer stops
// there, so an oversized value never becomes one huge text in memory.
std::optional<std::string> to_pretty_json_capped(const Json& value, std::size_t max_bytes);

// Shortest decimal text that reads back as the same double, never an exponent, no ".0" for a
// whole number: 2.0 -> "2", 0.1 -> "0.1", 1e21 -> "1000000000000000000000".
std::string display_to_string(double value);

}  // namespace tarvoni
