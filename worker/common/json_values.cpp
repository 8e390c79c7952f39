/*
 * Reads optional fields from JSON of unknown shape: a value that is not an object, a missing key
 * or a wrong type gives the caller's fallback. No conversion is tried, so the text "5" is not a
 * number and 1 is not a flag.
 */
#include "worker/common/json_values.hpp"

#include <cmath>

namespace tarvoni::worker {

double number_or(const Json& object, const char* key, double fallback) {
  if (!object.is_object()) return fallback;
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number()) return fallback;
  const double value = found->get<double>();
  // NaN and infinity count as absent too.
  return std::isfinite(value) ? value : fallback;
}

bool flag_or(const Json& object, const char* key, bool fallback) {
  if (!object.is_object()) return fallback;
  const auto found = object.find(key);
  return found != object.end() && found->is_boolean() ? found->get<bool>() : fallback;
}

std::string text_or(const Json& object, const char* key, const std::string& fallback) {
  if (!object.is_object()) return fallback;
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : fallback;
}

std::string nonempty_text_or(const Json& object, const char* key, const std::string& fallback) {
  std::string text = text_or(object, key);
  return text.empty() ? fallback : text;
}

}  // namespace tarvoni::worker
