#include "core/utf8.hpp"

namespace tarvoni {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct Decoded {
  std::size_t length;  // bytes consumed: a whole character, or the maximal invalid subpart
  bool valid;
  char32_t value;
};

// Decodes one character at `at`. An invalid sequence consumes its maximal subpart: the longest
// prefix that could still begin a well-formed character, or one byte when the lead byte itself
// is invalid. One replacement character stands for each such subpart.
Decoded decode_at(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {1, true, lead};

  std::size_t needed;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  char32_t value;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return {1, false, 0};
  }

  std::size_t i = 1;
  for (; i <= needed; ++i) {
    if (at + i >= text.size()) return {i, false, 0};
    const unsigned char next = byte(at + i);
    if (next < low || next > high) return {i, false, 0};
    low = 0x80;
    high = 0xBF;
    value = (value << 6) | (next & 0x3F);
  }
  return {i, true, value};
}

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Start of the character that ends just before `end` (valid UTF-8 assumed; stray bytes count as
// one character each).
std::size_t previous_start(std::string_view text, std::size_t end) {
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && is_continuation(text[start])) --start;
  const Decoded d = decode_at(text, start);
  if (!d.valid || start + d.length != end) return end - 1;
  return start;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    const Decoded d = decode_at(bytes, at);
    if (d.valid) {
      out.append(bytes.substr(at, d.length));
    } else {
      out.append(kReplacement);
    }
    at += d.length;
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const Decoded d = decode_at(bytes, at);
    if (!d.valid) return false;
    at += d.length;
  }
  return true;
}

std::size_t utf8_length(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) {
    if (!is_continuation(c)) ++count;
  }
  return count;
}

std::string_view utf8_cut_bytes(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t end = max_bytes;
  while (end > 0 && is_continuation(text[end])) --end;
  return text.substr(0, end);
}

std::string_view utf8_first_chars(std::string_view text, std::size_t n) {
  std::size_t at = 0;
  for (std::size_t taken = 0; taken < n && at < text.size(); ++taken) at += decode_at(text, at).length;
  return text.substr(0, at);
}

std::string_view utf8_last_chars(std::string_view text, std::size_t n) {
  std::size_t start = text.size();
  for (std::size_t taken = 0; taken < n && start > 0; ++taken) start = previous_start(text, start);
  return text.substr(start);
}

std::string_view trim_unicode_start(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const Decoded d = decode_at(text, at);
    if (!d.valid || !is_unicode_space(d.value)) break;
    at += d.length;
  }
  return text.substr(at);
}

std::string_view trim_unicode_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    const std::size_t start = previous_start(text, end);
    const Decoded d = decode_at(text, start);
    if (!d.valid || start + d.length != end || !is_unicode_space(d.value)) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim_unicode(std::string_view text) { return trim_unicode_end(trim_unicode_start(text)); }

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string isolated_name(std::string_view name) {
  // Isolate marks of the name's own (U+2066 to U+2069, E2 81 A6..A9) would end or nest the name
  // early and leave its words to the translator: they are dropped. Embedding marks stay, the
  // closing mark ends them with the name.
  std::string out = "\u2068";
  out.reserve(name.size() + 6);
  for (std::size_t at = 0; at < name.size(); ++at) {
    if (name.compare(at, 2, "\xE2\x81") == 0 && at + 2 < name.size()) {
      const auto last = static_cast<unsigned char>(name[at + 2]);
      if (last >= 0xA6 && last <= 0xA9) {
        at += 2;
        continue;
      }
    }
    out.push_back(name[at]);
  }
  return out + "\u2069";
}

}  // namespace tarvoni
