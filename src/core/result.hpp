#pragma once
// Errors as values: every fallible function returns Result<T> carrying the exact message the
// command will answer, and callers hand it up unchanged.
#include <expected>
#include <string>
#include <utility>

namespace tarvoni {

template <class T>
using Result = std::expected<T, std::string>;
using Status = std::expected<void, std::string>;

inline std::unexpected<std::string> fail(std::string message) {
  return std::unexpected<std::string>(std::move(message));
}

}  // namespace tarvoni

// TRY(expr): evaluates a Result; on failure returns its message from the enclosing function,
// otherwise yields the value. TRY_STATUS(expr) does the same for a Status.
#define TRY(expr)                                                        \
  __extension__({                                                        \
    auto tarvoni_try_result_ = (expr);                                   \
    if (!tarvoni_try_result_)                                            \
      return ::tarvoni::fail(std::move(tarvoni_try_result_).error());    \
    std::move(*tarvoni_try_result_);                                     \
  })

#define TRY_STATUS(expr)                                                 \
  do {                                                                   \
    auto tarvoni_try_status_ = (expr);                                   \
    if (!tarvoni_try_status_)                                            \
      return ::tarvoni::fail(std::move(tarvoni_try_status_).error());    \
  } while (false)
