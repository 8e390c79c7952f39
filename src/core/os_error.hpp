#pragma once
#include <string>
#include <system_error>

namespace tarvoni {

// "<message> (os error <code>)", the form every file-system or process failure takes in messages.
std::string os_error_text(int error_number);
std::string os_error_text(const std::error_code& error);
// os_error_text(errno) at the time of the call.
std::string last_os_error_text();

}  // namespace tarvoni
