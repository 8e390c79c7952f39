/*
 * Rounds seconds for records and formats the current UTC time.
 */
#include "worker/common/time_text.hpp"

#include <cmath>
#include <ctime>

namespace tarvoni::worker {

// 1.23456 s becomes 1234.56, then 1235, then 1.235.
double round_ms(double seconds) { return std::round(seconds * 1000.0) / 1000.0; }

std::string now_iso8601() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace tarvoni::worker
