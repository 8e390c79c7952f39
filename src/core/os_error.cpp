/*
 * Builds message texts for errno values and error codes.
 */
#include "core/os_error.hpp"

#include <cerrno>
#include <cstring>

namespace tarvoni {

std::string os_error_text(int error_number) {
  // strerror_r (GNU form) is thread-safe, unlike strerror.
  char buffer[256];
  // The result may point to a static string instead of buffer.
  const char* message = strerror_r(error_number, buffer, sizeof buffer);
  return std::string(message) + " (os error " + std::to_string(error_number) + ")";
}

std::string os_error_text(const std::error_code& error) {
  // Values of other categories need not be errno numbers, so those categories supply their own
  // text.
  if (error.category() == std::system_category() || error.category() == std::generic_category())
    return os_error_text(error.value());
  return error.message();
}

std::string last_os_error_text() { return os_error_text(errno); }

}  // namespace tarvoni
