#pragma once
// Errors as values: every fallible function returns Result<T> carrying the exact message the
// command will answer, and callers hand it up unchanged.
//
// An Error is its message (it is a std::string, so code written for plain-text errors reads and
// compares it as before) plus a code: what the page decides on (try again, wait for capacity, ...)
// without reading the text. A message made from plain text has the code `failed`; TRY and
// fail(error) hand the code up with the message, and context() puts words around the message
// without losing it. Joining an Error into a longer text with `+` does not compile, since the
// result would be plain text with the code `failed`: say context(), or message() where the text
// goes somewhere that has no use for the code (a warning, a log line).
#include <cstdint>
#include <concepts>
#include <expected>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace tarvoni {

// The codes an answer's error may carry; their names (error_code_name) are what the page reads,
// listed there in web/host/errors.ts.
enum class ErrorCode : std::uint8_t {
  failed,             // anything the page only shows
  command_not_found,  // the dispatcher has no command of that name
  closing,            // the program is shutting down and takes no more calls
  capacity_full,      // the processing budget has no free slot (or holds it for a manual job)
  already_running,    // the one run of its kind is already going
  already_finished,   // a cancel came after the run ended
  store_unreadable,   // a protected store exists but cannot be read
  // The kinds of a worker's failure that the page decides on (contract/worker_failures.hpp).
  invalid_input,      // the source or the choices cannot be processed as given: trying again does not help
  network,            // the network or the site could not be reached: trying again may help
  not_video_page,     // the address is no video page, or its site is not supported
  not_video_file,     // the file is no video that can be read
  video_private,      // the video is private or for members only
  video_unavailable,  // the video was removed or is not available
  session_required,   // the site asks for a signed-in session before it gives the video
};

inline constexpr ErrorCode kAllErrorCodes[] = {
    ErrorCode::failed,
    ErrorCode::command_not_found,
    ErrorCode::closing,
    ErrorCode::capacity_full,
    ErrorCode::already_running,
    ErrorCode::already_finished,
    ErrorCode::store_unreadable,
    ErrorCode::invalid_input,
    ErrorCode::network,
    ErrorCode::not_video_page,
    ErrorCode::not_video_file,
    ErrorCode::video_private,
    ErrorCode::video_unavailable,
    ErrorCode::session_required,
};

constexpr std::string_view error_code_name(ErrorCode code) {
  switch (code) {
    case ErrorCode::failed:
      return "failed";
    case ErrorCode::command_not_found:
      return "command_not_found";
    case ErrorCode::closing:
      return "closing";
    case ErrorCode::capacity_full:
      return "capacity_full";
    case ErrorCode::already_running:
      return "already_running";
    case ErrorCode::already_finished:
      return "already_finished";
    case ErrorCode::store_unreadable:
      return "store_unreadable";
    case ErrorCode::invalid_input:
      return "invalid_input";
    case ErrorCode::network:
      return "network";
    case ErrorCode::not_video_page:
      return "not_video_page";
    case ErrorCode::not_video_file:
      return "not_video_file";
    case ErrorCode::video_private:
      return "video_private";
    case ErrorCode::video_unavailable:
      return "video_unavailable";
    case ErrorCode::session_required:
      return "session_required";
  }
  return "failed";
}

class Error : public std::string {
 public:
  Error() = default;
  Error(std::string message, ErrorCode code = ErrorCode::failed)  // NOLINT: plain text is an Error
      : std::string(std::move(message)), code_(code) {}
  Error(const char* message, ErrorCode code = ErrorCode::failed)  // NOLINT
      : std::string(message), code_(code) {}

  ErrorCode code() const { return code_; }
  const std::string& message() const { return *this; }

  // The same error, its message between `prefix` and `suffix`: the code stays.
  [[nodiscard]] Error context(std::string_view prefix, std::string_view suffix = {}) const {
    std::string text;
    text.reserve(prefix.size() + size() + suffix.size());
    text.append(prefix).append(*this).append(suffix);
    return Error(std::move(text), code_);
  }

 private:
  ErrorCode code_ = ErrorCode::failed;
};

// A joined text would lose the code (see above).
void operator+(const char*, const Error&) = delete;
void operator+(const std::string&, const Error&) = delete;
void operator+(std::string&&, const Error&) = delete;
void operator+(char, const Error&) = delete;
void operator+(const Error&, const char*) = delete;
void operator+(const Error&, const std::string&) = delete;
void operator+(const Error&, char) = delete;
void operator+(const Error&, const Error&) = delete;

// Test output shows an error as its message, not as a list of characters.
inline void PrintTo(const Error& error, std::ostream* out) {
  *out << '"' << error.message() << "\" (" << error_code_name(error.code()) << ')';
}

// A result that nobody looks at is an error nobody hears of: discarding one is a warning.
template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using std::expected<T, Error>::expected;
  Result() = default;
  Result(std::expected<T, Error> plain) : std::expected<T, Error>(std::move(plain)) {}  // NOLINT

  // Two results compare as the std::expected they are, and a result with a plain value as the
  // value it holds. Declared here on the exact types: the base's own comparisons would otherwise
  // also take a Result for a value, or a value for an expected, and none would be best.
  friend bool operator==(const Result& a, const std::same_as<Result> auto& b) {
    return static_cast<const std::expected<T, Error>&>(a) == static_cast<const std::expected<T, Error>&>(b);
  }
  // The kinds of value are listed, not deduced from what compares: a Result among the template
  // arguments of another type (an iterator of a map of them) brings these friends along to every
  // comparison of that type.
  template <class U>
  requires std::same_as<U, T> ||(std::is_arithmetic_v<U>&& std::is_arithmetic_v<T>) ||
      (std::same_as<T, std::string> &&
       (std::is_array_v<U> || std::same_as<U, const char*> || std::same_as<U, std::string_view>)) friend bool
      operator==(const Result& a, const U& value) {
    return a.has_value() && static_cast<bool>(*a == value);
  }
};
using Status = Result<void>;

inline std::unexpected<Error> fail(Error error) { return std::unexpected<Error>(std::move(error)); }

inline std::unexpected<Error> fail(ErrorCode code, std::string message) {
  return std::unexpected<Error>(Error(std::move(message), code));
}

}  // namespace tarvoni

// TRY(expr): evaluates a Result; on failure returns its error (message and code) from the
// enclosing function, otherwise yields the value. TRY_STATUS(expr) does the same for a Status.
#define TRY(expr)                                                                             \
  __extension__({                                                                             \
    auto tarvoni_try_result_ = (expr);                                                        \
    if (!tarvoni_try_result_) return ::tarvoni::fail(std::move(tarvoni_try_result_).error()); \
    std::move(*tarvoni_try_result_);                                                          \
  })

#define TRY_STATUS(expr)                                                                      \
  do {                                                                                        \
    auto tarvoni_try_status_ = (expr);                                                        \
    if (!tarvoni_try_status_) return ::tarvoni::fail(std::move(tarvoni_try_status_).error()); \
  } while (false)
