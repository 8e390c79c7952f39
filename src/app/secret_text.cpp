/*
 * Copies a text from left to right and replaces the parts shaped like credentials with the
 * redaction marker. At each position four matchers are tried in turn. One that matches writes its
 * own output and moves the position past what it consumed; one that declines must leave position
 * and output untouched, so that the next can try. When all decline, a single byte is copied.
 * Output is not scanned again, so the matcher that takes a span alone decides what stays readable
 * in it.
 */
#include "app/secret_text.hpp"

#include <array>

#include "app/diagnostics_report.hpp"
#include "core/utf8.hpp"

namespace tarvoni::app {
namespace {

bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool is_name_char(char c) { return is_alnum(c) || c == '_' || c == '-' || c == '.'; }
// Takes in both Base64 alphabets with their padding, and the dots that join the parts of a JSON
// web token.
bool is_token_char(char c) {
  return is_alnum(c) || c == '_' || c == '-' || c == '.' || c == '+' || c == '/' || c == '=';
}
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// Where a bare value ends: white space, a quote, or a separator of lists and queries.
bool ends_value(char c) {
  return is_space(c) || c == '"' || c == '\'' || c == '&' || c == ';' || c == ',' || c == '<' || c == '>';
}

// `at` must not exceed the text's size, or the unsigned subtraction wraps. Only the text is
// lowered, so the prefix has to be given in lower case.
bool starts_with_ci(std::string_view text, std::size_t at, std::string_view prefix) {
  if (text.size() - at < prefix.size()) return false;
  return ascii_lower(text.substr(at, prefix.size())) == prefix;
}

// Credential forms recognised by their start; the token must be at least 20 characters long.
constexpr std::array<std::string_view, 9> kTokenPrefixes = {"sk-",   "ghp_", "gho_", "github_pat_", "xoxb-",
                                                            "xoxp-", "AKIA", "AIza", "eyJ"};

class Scrubber {
 public:
  explicit Scrubber(std::string_view text) : in_(text) {}

  std::string run() {
    while (i_ < in_.size()) {
      // A matcher that answers true has consumed at least one character, which is what lets the
      // loop end.
      if (try_address() || try_scheme_word() || try_token() || try_assignment()) continue;
      out_ += in_[i_++];
    }
    // Moves the member out, so a Scrubber serves for one run.
    return std::move(out_);
  }

 private:
  // Copies a bare value's extent as "[redacted]", or a quoted value as a quoted "[redacted]".
  void redact_value() {
    if (i_ < in_.size() && (in_[i_] == '"' || in_[i_] == '\'')) {
      const char quote = in_[i_];
      // A backslash skips the character after it, so an escaped quote does not end the value. A
      // backslash as the last character carries `end` one past the size; the bounds tests and the
      // min below allow for that.
      std::size_t end = i_ + 1;
      while (end < in_.size() && in_[end] != quote) end += in_[end] == '\\' ? 2 : 1;
      out_ += quote;
      out_ += kRedacted;
      // Without a closing quote the value reaches to the end of the text, and no quote is added
      // that the input did not have.
      if (end < in_.size()) out_ += quote;
      i_ = std::min(end + 1, in_.size());
      return;
    }
    std::size_t end = i_;
    while (end < in_.size() && !ends_value(in_[end])) ++end;
    // An empty value stays empty instead of gaining a marker.
    if (end > i_) out_ += kRedacted;
    i_ = end;
  }

  // "scheme://…" up to white space or a quote: every query value replaced.
  bool try_address() {
    // The scheme's letters were already copied by run, so the match begins at the colon.
    if (in_.compare(i_, 3, "://") != 0) return false;
    std::size_t end = i_;
    while (end < in_.size() && !is_space(in_[end]) && in_[end] != '"' && in_[end] != '\'' && in_[end] != '<' &&
           in_[end] != '>')
      ++end;
    const std::string_view address = in_.substr(i_, end - i_);
    const auto query = address.find('?');
    if (query == std::string_view::npos) {
      out_ += address;
      i_ = end;
      return true;
    }
    std::string_view rest = address.substr(query + 1);
    std::string_view fragment;
    // The fragment is split off first, or it would count as part of the last query value.
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
      fragment = rest.substr(hash);
      rest = rest.substr(0, hash);
    }
    out_ += address.substr(0, query + 1);
    bool first = true;
    // One round per pair: "code=abc&state=&x" becomes "code=[redacted]&state=&x", since an empty
    // value and a bare name have nothing to replace.
    while (true) {
      const auto amp = rest.find('&');
      const std::string_view pair = rest.substr(0, amp);
      if (!first) out_ += '&';
      first = false;
      const auto equals = pair.find('=');
      if (equals == std::string_view::npos) {
        out_ += pair;
      } else {
        out_ += pair.substr(0, equals + 1);
        if (equals + 1 < pair.size()) out_ += kRedacted;
      }
      if (amp == std::string_view::npos) break;
      rest.remove_prefix(amp + 1);
    }
    out_ += fragment;
    i_ = end;
    return true;
  }

  // "Bearer <token>" / "Basic <token>" at a word start.
  bool try_scheme_word() {
    if (i_ > 0 && is_name_char(in_[i_ - 1])) return false;
    for (std::string_view word : {std::string_view("bearer "), std::string_view("basic ")}) {
      if (!starts_with_ci(in_, i_, word)) continue;
      std::size_t at = i_ + word.size();
      while (at < in_.size() && in_[at] == ' ') ++at;
      std::size_t end = at;
      while (end < in_.size() && is_token_char(in_[end])) ++end;
      if (end - at < 8) return false;  // a word of prose, not a credential
      // Copied from the input, not from the lower-case pattern, so the word's case and its spacing
      // survive.
      out_ += in_.substr(i_, at - i_);
      out_ += kRedacted;
      i_ = end;
      return true;
    }
    return false;
  }

  bool try_token() {
    // Keeps the "sk-" inside a word such as "task-list" from counting as a prefix.
    if (i_ > 0 && is_token_char(in_[i_ - 1])) return false;
    for (auto prefix : kTokenPrefixes) {
      if (in_.compare(i_, prefix.size(), prefix) != 0) continue;
      std::size_t end = i_;
      while (end < in_.size() && is_token_char(in_[end])) ++end;
      // The length includes the prefix: "sk-" needs 17 more token characters. No prefix in the
      // list begins with another, so a short match can end the search at once.
      if (end - i_ < 20) return false;
      out_ += kRedacted;
      i_ = end;
      return true;
    }
    return false;
  }

  // "<name>=<value>", "<name>: <value>", "\"<name>\": <value>" with a credential-like name.
  bool try_assignment() {
    // A name is tried from its first character only, and a quoted one from its opening quote.
    if (i_ > 0 && (is_name_char(in_[i_ - 1]) || in_[i_ - 1] == '"')) return false;
    std::size_t at = i_;
    const bool quoted = in_[at] == '"';
    if (quoted) ++at;
    const std::size_t name_start = at;
    while (at < in_.size() && is_name_char(in_[at])) ++at;
    if (at == name_start) return false;
    const std::string_view name = in_.substr(name_start, at - name_start);
    if (quoted) {
      if (at >= in_.size() || in_[at] != '"') return false;
      ++at;
    }
    std::size_t separator = at;
    while (separator < in_.size() && in_[separator] == ' ') ++separator;
    if (separator >= in_.size() || (in_[separator] != '=' && in_[separator] != ':')) return false;
    if (!is_sensitive_key(name)) return false;
    std::size_t value = separator + 1;
    while (value < in_.size() && in_[value] == ' ') ++value;
    if (value >= in_.size() || in_.compare(value, 2, "//") == 0) return false;
    // Name, separator and spaces are kept as written. The position must stand on the value before
    // redact_value runs, as that reads from there.
    out_ += in_.substr(i_, value - i_);
    i_ = value;
    redact_value();
    return true;
  }

  // A view only: the text must outlive the scrubber.
  std::string_view in_;
  // Next character to read; the matchers rely on it being below the text's size when they are
  // called.
  std::size_t i_ = 0;
  std::string out_;
};

}  // namespace

std::string redact_secret_text(std::string_view text) { return Scrubber(text).run(); }

}  // namespace tarvoni::app
