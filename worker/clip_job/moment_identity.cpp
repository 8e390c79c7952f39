/*
 * Hashes the source and a start rounded to whole milliseconds, so 12.0004 and 12 seconds give the
 * same id.
 */
#include "worker/clip_job/moment_identity.hpp"

#include <cmath>

#include "core/hashing.hpp"

namespace tarvoni::worker {

std::string moment_identity(std::string_view source, double start_seconds) {
  const auto millis = static_cast<long long>(std::llround(start_seconds * 1000.0));
  return "moment-" + sha256_hex(std::string(source) + "\n" + std::to_string(millis)).substr(0, 16);
}

}  // namespace tarvoni::worker
