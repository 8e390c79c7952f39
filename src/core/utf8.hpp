#pragma once
// UTF-8 helpers. "Characters" are Unicode scalar values.
#include <cstddef>
#include <string>
#include <string_view>

namespace tarvoni {

// Every invalid sequence replaced by U+FFFD (as a lossy decoder does).
std::string utf8_lossy(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

// Number of characters in valid UTF-8.
std::size_t utf8_length(std::string_view text);

// The longest prefix of at most max_bytes bytes that ends on a character boundary.
std::string_view utf8_cut_bytes(std::string_view text, std::size_t max_bytes);

// The first / last n characters.
std::string_view utf8_first_chars(std::string_view text, std::size_t n);
std::string_view utf8_last_chars(std::string_view text, std::size_t n);

// Unicode white space (White_Space property) removed at both ends / one end.
std::string_view trim_unicode(std::string_view text);
std::string_view trim_unicode_start(std::string_view text);
std::string_view trim_unicode_end(std::string_view text);

// Simple lower-casing of ASCII letters only.
std::string ascii_lower(std::string_view text);

// A name inside a message, between Unicode's isolate marks (U+2068 ... U+2069): the interface
// shows it as written and translates only the words around it.
std::string isolated_name(std::string_view name);

}  // namespace tarvoni
