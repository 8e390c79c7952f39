/*
 * Reads JSON text into values and writes values back as text. parse_one_value serves the strict
 * and the reporting reader: it checks the nesting, parses, and turns parser exceptions into short
 * messages, while parse_json reports any failure as nothing. parse_json_message adds limits for a
 * single message before it hands over to the strict reader. The append functions write strings and
 * numbers straight into a buffer, so JSON can be put together without building a value first.
 */
#include "core/json.hpp"

#include <charconv>
#include <cmath>
#include <set>
#include <vector>

namespace tarvoni {
namespace {

// Every reader here refuses a text nested deeper than kMaxJsonNesting before parsing (the parser
// itself takes gigabytes for a few hundred kilobytes of brackets). Real records are a few levels
// deep; messages from pages have their own, lower limit (parse_json_message).

using nlohmann::json;

// Thrown from the parser callback to stop at the first repeated key; caught below.
struct DuplicateKey {
  std::string key;
};

std::string position_text(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + " column " + std::to_string(column);
}

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Offset just past the first JSON value of a text already known to start with a valid value.
std::size_t end_of_first_value(std::string_view text) {
  // Tracks only strings and bracket depth, which is enough because the value is known to be valid.
  // For {"a":1} x it returns 7, just past the brace.
  std::size_t i = 0;
  while (i < text.size() && is_json_space(text[i])) ++i;
  int depth = 0;
  bool in_string = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        // Skips the escaped character, so that \" does not end the string.
        ++i;
      } else if (c == '"') {
        in_string = false;
        if (depth == 0) return i + 1;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (--depth <= 0) return i + 1;
    } else if (depth == 0 && (is_json_space(c) || c == ',' || c == ':')) {
      return i;  // end of a top-level literal or number
    }
  }
  return text.size();
}

// The parser has no separate error id for this case, so the test depends on the library's wording;
// a different wording would lead to the general message instead.
bool is_trailing_data_error(const json::parse_error& error) {
  return std::string_view(error.what()).ends_with("expected end of input");
}

std::string nesting_error(std::size_t limit) { return "nested deeper than " + std::to_string(limit) + " levels"; }

Result<Json> parse_one_value(std::string_view text, bool refuse_duplicates) {
  if (json_nesting_exceeds(text, kMaxJsonNesting)) return fail(nesting_error(kMaxJsonNesting));
  // One set of keys for each object still open, innermost last. {"a":{"a":1}} is accepted because
  // the two keys land in different sets, while {"a":1,"a":2} fails at the second insert.
  std::vector<std::set<std::string>> open_objects;
  json::parser_callback_t callback = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        open_objects.emplace_back();
        break;
      case json::parse_event_t::object_end:
        if (!open_objects.empty()) open_objects.pop_back();
        break;
      case json::parse_event_t::key:
        if (!open_objects.empty() && parsed.is_string()) {
          const auto& key = parsed.get_ref<const std::string&>();
          if (!open_objects.back().insert(key).second) throw DuplicateKey{key};
        }
        break;
      default:
        break;
    }
    // Keeps the parsed element; false would make the parser discard it.
    return true;
  };
  try {
    if (refuse_duplicates) return json::parse(text.begin(), text.end(), callback);
    // Without the callback a repeated key is no error, and its last value stays.
    return json::parse(text.begin(), text.end());
  } catch (const DuplicateKey& duplicate) {
    return fail("duplicate key `" + duplicate.key + "` in a JSON object");
  } catch (const json::parse_error& error) {
    if (is_trailing_data_error(error)) {
      // Finds the start of the surplus text: past the first value, then past the white space, so
      // {"a":1} x is reported at column 9.
      std::size_t offset = end_of_first_value(text);
      while (offset < text.size() && is_json_space(text[offset])) ++offset;
      return fail("trailing characters at " + position_text(text, offset));
    }
    return fail(json_error_text(error));
  } catch (const json::exception& error) {
    return fail(json_error_text(error));
  }
}

// Bytes that are not valid UTF-8 become the replacement character instead of making dump throw. An
// indent of -1 writes everything on one line.
template <class J>
std::string dump_lossy(const J& value, int indent) {
  return value.dump(indent, ' ', false, nlohmann::detail::error_handler_t::replace);
}

// Counts what is written and stops the writer (by throwing) once the limit is passed.
struct OutputLimitReached {};

// Tests the size before each append, so the text never grows past the limit and may reach it
// exactly. It writes into the caller's string, which has to outlive it.
class CappedOutput : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  CappedOutput(std::string& out, std::size_t limit) : out_(out), limit_(limit) {}
  void write_character(char c) override {
    if (out_.size() + 1 > limit_) throw OutputLimitReached{};
    out_.push_back(c);
  }
  void write_characters(const char* s, std::size_t length) override {
    if (out_.size() + length > limit_) throw OutputLimitReached{};
    out_.append(s, length);
  }

 private:
  std::string& out_;
  std::size_t limit_;
};

}  // namespace

// Runs in one pass without recursion, so deep input costs no stack. Brackets inside strings do not
// count, and the kinds are not matched, since validity is the parser's concern. With a limit of 2,
// "[[[" is refused at the third bracket.
bool json_nesting_exceeds(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // Depth is unsigned, so the branch below lowers it only above 0; a stray closing bracket
      // would otherwise wrap it round.
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

Result<Json> parse_json_message(std::string_view text, JsonLimits limits) {
  // The size comes first because it costs nothing and bounds the two scans and the parse that
  // follow.
  if (text.size() > limits.max_bytes) {
    return fail("message too large: " + std::to_string(text.size()) + " bytes (the limit is " +
                std::to_string(limits.max_bytes) + ")");
  }
  if (text.find('\0') != std::string_view::npos) return fail("message contains a NUL byte");
  if (json_nesting_exceeds(text, limits.max_depth)) {
    return fail("message " + nesting_error(limits.max_depth));
  }
  return parse_json_strict(text);
}

std::optional<std::string> to_pretty_json_capped(const Json& value, std::size_t max_bytes) {
  std::string text;
  try {
    // Uses the same indent and replacement of bad bytes as to_pretty_json, but a value that is too
    // large is given up midway, and the partial text is dropped.
    nlohmann::detail::serializer<Json> writer(std::make_shared<CappedOutput>(text, max_bytes), ' ',
                                              nlohmann::detail::error_handler_t::replace);
    writer.dump(value, true, false, 2);
  } catch (const OutputLimitReached&) {
    return std::nullopt;
  }
  return text;
}

// Cuts the library's tag: "[json.exception.parse_error.101] parse error at ..." becomes "parse
// error at ...".
std::string json_error_text(const nlohmann::json::exception& error) {
  std::string_view text = error.what();
  if (text.starts_with("[json.exception.")) {
    const auto close = text.find("] ");
    if (close != std::string_view::npos) text.remove_prefix(close + 2);
  }
  return std::string(text);
}

Result<Json> parse_json_strict(std::string_view text) { return parse_one_value(text, true); }

Result<Json> parse_json_reporting(std::string_view text) { return parse_one_value(text, false); }

std::optional<Json> parse_json(std::string_view text) {
  if (json_nesting_exceeds(text, kMaxJsonNesting)) return std::nullopt;
  // With exceptions turned off the parser marks a failure by returning a discarded value. Repeated
  // keys are not refused here.
  Json value = Json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::string to_compact_json(const Json& value) { return dump_lossy(value, -1); }
std::string to_compact_json(const OrderedJson& value) { return dump_lossy(value, -1); }
// Unlike the lossy writers, this one fails on a string that is not valid UTF-8.
Result<std::string> to_compact_json_strict(const Json& value) {
  try {
    return value.dump(-1, ' ', false, Json::error_handler_t::strict);
  } catch (const std::exception& error) {
    return fail(error.what());
  }
}

std::string to_pretty_json(const Json& value) { return dump_lossy(value, 2); }
std::string to_pretty_json(const OrderedJson& value) { return dump_lossy(value, 2); }

// Copies stretches that need no escape in one go and breaks them only at quotes, backslashes and
// control bytes. Bytes from 0x80 up pass through unchanged, so the input must already be valid
// UTF-8.
void append_json_string(std::string& out, std::string_view utf8) {
  out.push_back('"');
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
    out.append(utf8.data() + run, i - run);
    run = i + 1;
    out.push_back('\\');
    switch (byte) {
      case '"':
      case '\\':
        out.push_back(static_cast<char>(byte));
        break;
      case '\b':
        out.push_back('b');
        break;
      case '\t':
        out.push_back('t');
        break;
      case '\n':
        out.push_back('n');
        break;
      case '\f':
        out.push_back('f');
        break;
      case '\r':
        out.push_back('r');
        break;
      default: {
        static constexpr char kHex[] = "0123456789abcdef";
        const char escaped[] = {'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
        out.append(escaped, sizeof escaped);
      }
    }
  }
  // The last stretch has no escape after it to trigger its copy.
  out.append(utf8.data() + run, utf8.size() - run);
  out.push_back('"');
}

void append_json_number(std::string& out, double value) {
  // JSON has no form for NaN or infinity, and the conversion below requires a finite value.
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // The writer's own shortest round-trip form, so that the text is the one a Json would give.
  char buffer[64];
  const char* end = nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, static_cast<std::size_t>(end - buffer));
}

void append_json_number(std::string& out, std::int64_t value) {
  // Enough for the longest value, -9223372036854775808, which takes 20 characters.
  char buffer[24];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, static_cast<std::size_t>(written.ptr - buffer));
}

void append_json_number(std::string& out, std::uint64_t value) {
  char buffer[24];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, static_cast<std::size_t>(written.ptr - buffer));
}

// Writes a number without an exponent, however large or small it is, and without ".0" for whole
// values: 5.0 gives "5".
std::string display_to_string(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";

  // Shortest round-trip digits in scientific form ("-1.2345e+02"), then written out positionally.
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view scientific(buffer, static_cast<std::size_t>(written.ptr - buffer));

  std::string result;
  if (scientific.front() == '-') {
    result.push_back('-');
    scientific.remove_prefix(1);
  }
  const auto e = scientific.find('e');
  std::string digits;
  for (char c : scientific.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  std::string_view exponent_text = scientific.substr(e + 1);
  // from_chars does not accept a leading plus and would leave the exponent at 0.
  if (!exponent_text.empty() && exponent_text.front() == '+') exponent_text.remove_prefix(1);
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

  // Digits before the decimal point.
  const long point = static_cast<long>(exponent) + 1;
  const long count = static_cast<long>(digits.size());
  // 0.00123 is 1.23e-03, so point is -2 and two zeros go between "0." and "123".
  if (point <= 0) {
    result += "0.";
    result.append(static_cast<std::size_t>(-point), '0');
    result += digits;
  } else if (point >= count) {
    result += digits;
    result.append(static_cast<std::size_t>(point - count), '0');
  } else {
    // 123.45 is 1.2345e+02, so point is 3 and the digits 12345 split into "123" and "45".
    result += digits.substr(0, static_cast<std::size_t>(point));
    result += '.';
    result += digits.substr(static_cast<std::size_t>(point));
  }
  return result;
}

}  // namespace tarvoni
