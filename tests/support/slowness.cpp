/*
 * Turns an environment variable into one factor, read once per process, and multiplies test time
 * limits by it.
 */
#include "support/slowness.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tarvoni::testing {

double test_slowness() {
  static const double figure = [] {
    const char* text = std::getenv("TARVONI_TEST_SLOWNESS");
    if (!text || !*text) return 1.0;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || !std::isfinite(value)) return 1.0;
    // A value of 0.5 becomes 1, so limits are not shortened, and 50 becomes 10.
    return std::clamp(value, 1.0, 10.0);
  }();
  return figure;
}

std::chrono::milliseconds scaled(std::chrono::milliseconds limit) {
  return std::chrono::milliseconds(std::llround(static_cast<double>(limit.count()) * test_slowness()));
}

}  // namespace tarvoni::testing
