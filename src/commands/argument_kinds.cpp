/*
 * Decodes JSON command arguments into typed values and words the errors for those that do not fit.
 * The decoders fail with "invalid type" for the wrong kind of value and, for integers, with
 * "invalid value" when the number is out of range; both texts show the offending value through
 * describe_json_value. invalid_args_message puts such a detail behind the names of key and
 * command.
 */
#include "commands/argument_kinds.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace tarvoni::commands {

namespace {

// A text as the reader quotes it: in double quotes, with \" \\ \n \r \t \0 escaped and other
// control characters written as \u{hex}.
std::string quoted_text(std::string_view text) {
  std::string out = "\"";
  // Read as unsigned so that the bytes of a multi-byte UTF-8 character, 0x80 and up, do not count
  // as below 0x20 and pass through unchanged.
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buffer[16];
          std::snprintf(buffer, sizeof buffer, "\\u{%x}", c);
          out += buffer;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace

// Takes the shortest digits from to_chars and lets kk, the place of the decimal point counted from
// the first digit, choose between plain and exponent form. The plain form keeps a point even for
// whole numbers, so 5 reads "5.0".
std::string reader_float_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Asks for the sign bit because -0.0 < 0 is false, so the sign test further down would lose the
  // minus.
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  // Shortest round-trip digits and the decimal exponent.
  char buffer[64];
  // The shortest form of a double has at most 17 digits, so the buffer is large enough and the
  // error code can be ignored.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
  (void)ec;
  std::string_view sci(buffer, static_cast<std::size_t>(end - buffer));
  auto e_pos = sci.find('e');
  std::string digits;
  // Drops the point: 125 arrives as "1.25e+02" and leaves the digits "125".
  for (char c : sci.substr(0, e_pos))
    if (c != '.') digits += c;
  int exponent = 0;
  // from_chars accepts a minus sign but no plus sign, so a plus is stepped over.
  std::from_chars(sci.data() + e_pos + 1 + (sci[e_pos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
  const int length = static_cast<int>(digits.size());
  const int kk = exponent + 1;  // 10^(kk-1) <= value < 10^kk
  std::string out = value < 0 ? "-" : "";
  // No digit falls behind the point: 1500 has digits "15" and kk 4, so two zeros are added for
  // "1500.0". At 1e16 kk is 17 and the exponent form takes over.
  if (length <= kk && kk <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(kk - length), '0');
    out += ".0";
  } else if (0 < kk && kk <= 16) {
    // The point falls among the digits: 12.5 has "125" and kk 2, which gives "12", a point and
    // "5".
    out += digits.substr(0, static_cast<std::size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(kk));
  } else if (-5 < kk && kk <= 0) {
    // 0.00125 has "125" and kk -2, so two zeros follow the point. The last power of ten written
    // this way is 0.00001; 1e-6 has kk -5 and goes to the exponent form.
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else if (length == 1) {
    // A single digit takes no point: "1e-7".
    out += digits;
    out += 'e';
    out += std::to_string(kk - 1);
  } else {
    // More digits put the point after the first: 1.5e16 reads "1.5e16".
    out += digits.substr(0, 1);
    out += '.';
    out += digits.substr(1);
    out += 'e';
    out += std::to_string(kk - 1);
  }
  return out;
}

// Scalars are shown with their value, a string in full, but arrays and objects only by kind, so
// their contents stay out of the message.
std::string describe_json_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + reader_float_text(value.get<double>()) + "`";
    case Json::value_t::string:
      return "string " + quoted_text(value.get_ref<const std::string&>());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    case Json::value_t::binary:
      return "byte array";
    case Json::value_t::discarded:
      break;
  }
  // Reached only for a discarded value, the one case that breaks out of the switch.
  return "unit value";
}

std::string invalid_type(const Json& value, std::string_view expected) {
  return "invalid type: " + describe_json_value(value) + ", expected " + std::string(expected);
}

std::string invalid_value(const Json& value, std::string_view expected) {
  return "invalid value: " + describe_json_value(value) + ", expected " + std::string(expected);
}

std::string missing_key_message(std::string_view command, std::string_view key) {
  // For key "id" of command "open" the whole reads: invalid args `id` for command `open`: command
  // open missing required key id.
  return invalid_args_message(command, key,
                              "command " + std::string(command) + " missing required key " + std::string(key));
}

std::string invalid_args_message(std::string_view command, std::string_view key, std::string_view detail) {
  std::string out = "invalid args `";
  out += key;
  out += "` for command `";
  out += command;
  out += "`: ";
  out += detail;
  return out;
}

namespace kind {

Result<std::string> Text::decode(const Json& value) {
  if (!value.is_string()) return fail(invalid_type(value, "a string"));
  return value.get<std::string>();
}

Result<bool> Flag::decode(const Json& value) {
  if (!value.is_boolean()) return fail(invalid_type(value, "a boolean"));
  return value.get<bool>();
}

Result<std::uint64_t> U64::decode(const Json& value) {
  // Must come first: is_number_integer is true for unsigned values too, and one above the int64
  // maximum would turn negative when read as signed.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    if (n < 0) return fail(invalid_value(value, "u64"));
    return static_cast<std::uint64_t>(n);
  }
  // A float ends here even when it is whole, so 3.0 is refused as a wrong type.
  return fail(invalid_type(value, "u64"));
}

Result<std::uint32_t> U32::decode(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    // Compared in 64 bits before narrowing; 4294967296 would otherwise become 0.
    if (n > std::numeric_limits<std::uint32_t>::max()) return fail(invalid_value(value, "u32"));
    return static_cast<std::uint32_t>(n);
  }
  if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    if (n < 0 || n > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max()))
      return fail(invalid_value(value, "u32"));
    return static_cast<std::uint32_t>(n);
  }
  return fail(invalid_type(value, "u32"));
}

Result<double> Number::decode(const Json& value) {
  // Integers are accepted as well; beyond 2^53 the conversion to double may round them.
  if (!value.is_number()) return fail(invalid_type(value, "f64"));
  return value.get<double>();
}

}  // namespace kind

}  // namespace tarvoni::commands
