#pragma once
// Reading single members of loosely typed JSON (the processing options, worker events): a member
// of the wrong kind counts as absent, and a value that is no object has no members.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace tarvoni::processing {

// The member, or null.
const Json* json_member(const Json& value, std::string_view key);

// The member when it is a text.
std::optional<std::string> text_member(const Json& value, std::string_view key);

// The member when it is true or false.
std::optional<bool> flag_member(const Json& value, std::string_view key);

// The member when it is a JSON whole number that is not negative (5.0 is not one).
std::optional<std::uint64_t> whole_number_member(const Json& value, std::string_view key);

}  // namespace tarvoni::processing
