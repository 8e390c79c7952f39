#pragma once
// The status line text of an HTTP status code, as messages quote it.
#include <string>
#include <string_view>

namespace tarvoni {

// The standard reason phrase ("Service Unavailable" for 503), or nothing for a code without one.
std::string_view http_reason_phrase(long status);

// "503 Service Unavailable"; "599 <unknown status code>" for a code without a standard phrase.
std::string http_status_text(long status);

}  // namespace tarvoni
