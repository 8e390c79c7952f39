#pragma once
// A quick reader for plain JSON, the kind this program writes: texts without escapes, numbers,
// literals, arrays and objects. It hands its events to a handler with the interface of the JSON
// library's event reader (null, boolean, number_integer, number_unsigned, number_float, string,
// start_object, key, end_object, start_array, end_array), with the values that reader would give,
// and answers `not_plain` at anything else (an escape or a control character in a text, a byte
// sequence that is no UTF-8, a byte order mark, a number out of range, any syntax error): the
// caller then reads the text with the library's reader, which tells the error where there is one.
// Whatever it reads through, the library reads to the same values; it reads plain text several
// times faster, without copying every character it passes.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <string>
#include <string_view>

#include "core/utf8.hpp"

namespace tarvoni {

enum class PlainJsonRead {
  read,       // one value, then only white space
  stopped,    // the handler answered false
  not_plain,  // left to the library's reader
};

namespace plain_json_detail {

inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

template <class Events>
class Reader {
 public:
  Reader(std::string_view text, Events& events) : text_(text), events_(events) {}

  PlainJsonRead read() {
    skip_space();
    const PlainJsonRead value = read_value(0);
    if (value != PlainJsonRead::read) return value;
    skip_space();
    return at_ == text_.size() ? PlainJsonRead::read : PlainJsonRead::not_plain;
  }

 private:
  // Nesting is counted by the handler, which refuses what is too deep; the guard here only keeps
  // this reader's own recursion bounded whatever the handler does.
  static constexpr int kMostLevels = 4096;

  void skip_space() {
    while (at_ < text_.size() && is_space(text_[at_])) ++at_;
  }

  PlainJsonRead stopped_unless(bool go_on) { return go_on ? PlainJsonRead::read : PlainJsonRead::stopped; }

  PlainJsonRead read_value(int level) {
    if (at_ >= text_.size() || level > kMostLevels) return PlainJsonRead::not_plain;
    switch (text_[at_]) {
      case '{':
        return read_object(level);
      case '[':
        return read_array(level);
      case '"': {
        if (!read_text()) return PlainJsonRead::not_plain;
        return stopped_unless(events_.string(text_buffer_));
      }
      case 't':
        return read_literal("true", [this] { return events_.boolean(true); });
      case 'f':
        return read_literal("false", [this] { return events_.boolean(false); });
      case 'n':
        return read_literal("null", [this] { return events_.null(); });
      default:
        return read_number();
    }
  }

  template <class Event>
  PlainJsonRead read_literal(std::string_view literal, Event event) {
    if (text_.substr(at_, literal.size()) != literal) return PlainJsonRead::not_plain;
    at_ += literal.size();
    return stopped_unless(event());
  }

  PlainJsonRead read_object(int level) {
    ++at_;
    if (!events_.start_object(static_cast<std::size_t>(-1))) return PlainJsonRead::stopped;
    skip_space();
    if (at_ < text_.size() && text_[at_] == '}') {
      ++at_;
      return stopped_unless(events_.end_object());
    }
    for (;;) {
      if (at_ >= text_.size() || text_[at_] != '"' || !read_text()) return PlainJsonRead::not_plain;
      if (!events_.key(text_buffer_)) return PlainJsonRead::stopped;
      skip_space();
      if (at_ >= text_.size() || text_[at_] != ':') return PlainJsonRead::not_plain;
      ++at_;
      skip_space();
      const PlainJsonRead value = read_value(level + 1);
      if (value != PlainJsonRead::read) return value;
      skip_space();
      if (at_ >= text_.size()) return PlainJsonRead::not_plain;
      if (text_[at_] == '}') {
        ++at_;
        return stopped_unless(events_.end_object());
      }
      if (text_[at_] != ',') return PlainJsonRead::not_plain;
      ++at_;
      skip_space();
    }
  }

  PlainJsonRead read_array(int level) {
    ++at_;
    if (!events_.start_array(static_cast<std::size_t>(-1))) return PlainJsonRead::stopped;
    skip_space();
    if (at_ < text_.size() && text_[at_] == ']') {
      ++at_;
      return stopped_unless(events_.end_array());
    }
    for (;;) {
      const PlainJsonRead value = read_value(level + 1);
      if (value != PlainJsonRead::read) return value;
      skip_space();
      if (at_ >= text_.size()) return PlainJsonRead::not_plain;
      if (text_[at_] == ']') {
        ++at_;
        return stopped_unless(events_.end_array());
      }
      if (text_[at_] != ',') return PlainJsonRead::not_plain;
      ++at_;
      skip_space();
    }
  }

  // A text without escapes or control characters, valid UTF-8, into text_buffer_.
  bool read_text() {
    const std::size_t start = ++at_;
    bool ascii = true;
    for (; at_ < text_.size(); ++at_) {
      const auto byte = static_cast<unsigned char>(text_[at_]);
      if (byte == '"') break;
      if (byte < 0x20 || byte == '\\') return false;
      if (byte >= 0x80) ascii = false;
    }
    if (at_ >= text_.size()) return false;
    const std::string_view content = text_.substr(start, at_ - start);
    ++at_;
    if (!ascii && !is_valid_utf8(content)) return false;
    text_buffer_.assign(content);
    return true;
  }

  // A number as the grammar has it: integers that fit 64 bits as integers (unsigned when not
  // negative), every other number as the nearest double, as the library's reader does.
  PlainJsonRead read_number() {
    const std::size_t start = at_;
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    if (at_ >= text_.size() || !is_digit(text_[at_])) return PlainJsonRead::not_plain;
    if (text_[at_] == '0') {
      ++at_;
    } else {
      while (at_ < text_.size() && is_digit(text_[at_])) ++at_;
    }
    bool integer = true;
    if (at_ < text_.size() && text_[at_] == '.') {
      integer = false;
      ++at_;
      if (at_ >= text_.size() || !is_digit(text_[at_])) return PlainJsonRead::not_plain;
      while (at_ < text_.size() && is_digit(text_[at_])) ++at_;
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      integer = false;
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (at_ >= text_.size() || !is_digit(text_[at_])) return PlainJsonRead::not_plain;
      while (at_ < text_.size() && is_digit(text_[at_])) ++at_;
    }
    const std::string_view number = text_.substr(start, at_ - start);
    const char* first = number.data();
    const char* last = first + number.size();
    if (integer) {
      if (number.front() == '-') {
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(first, last, value);
        if (error == std::errc() && end == last) return stopped_unless(events_.number_integer(value));
      } else {
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(first, last, value);
        if (error == std::errc() && end == last) return stopped_unless(events_.number_unsigned(value));
      }
      // Out of 64 bits: a double, as below.
    }
    // The nearest double, whatever the locale's decimal mark; one out of range (too large, or so
    // small that it is read as zero) is left to the library's reader.
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || !std::isfinite(value)) return PlainJsonRead::not_plain;
    number_text_.assign(number);
    return stopped_unless(events_.number_float(value, number_text_));
  }

  std::string_view text_;
  Events& events_;
  std::size_t at_ = 0;
  std::string text_buffer_;
  std::string number_text_;
};

}  // namespace plain_json_detail

template <class Events>
PlainJsonRead read_plain_json(std::string_view text, Events& events) {
  return plain_json_detail::Reader<Events>(text, events).read();
}

}  // namespace tarvoni
