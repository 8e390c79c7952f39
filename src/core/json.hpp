#pragma once
// JSON conventions shared by every subsystem.
// - Untyped values are `Json` (object keys sorted).
// - Typed records are written in field order through `OrderedJson` or explicit writers.
// - Files the user receives are pretty: two-space indentation, no line break at the end.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.hpp"

namespace tarvoni {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// One JSON value and nothing else: trailing data (other than white space) and duplicate object
// keys are refused. The message names the problem.
Result<Json> parse_json_strict(std::string_view text);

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

// Two-space indentation, one member a line, no line break at the end.
std::string to_pretty_json(const Json& value);
std::string to_pretty_json(const OrderedJson& value);

// Shortest decimal text that reads back as the same double, never an exponent, no ".0" for a
// whole number: 2.0 -> "2", 0.1 -> "0.1", 1e21 -> "1000000000000000000000".
std::string display_to_string(double value);

}  // namespace tarvoni
