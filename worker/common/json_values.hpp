#pragma once
// Reading members of the JSON records the worker is handed (options, metadata, clip records):
// a member of the wanted kind, else the fallback. A member of another kind counts as missing.
#include <string>

#include "core/json.hpp"

namespace tarvoni::worker {

// A finite number member, else `fallback` (also when `object` is no object).
double number_or(const Json& object, const char* key, double fallback);
// A true or false member, else `fallback`.
bool flag_or(const Json& object, const char* key, bool fallback);
// A string member, else `fallback`.
std::string text_or(const Json& object, const char* key, const std::string& fallback = {});
// A string member that is not empty, else `fallback`.
std::string nonempty_text_or(const Json& object, const char* key, const std::string& fallback);

}  // namespace tarvoni::worker
