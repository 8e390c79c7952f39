/*
 * Looks up one member of a JSON value and hands it out typed only when its kind fits, all through
 * json_member.
 */
#include "processing/json_members.hpp"

namespace tarvoni::processing {

const Json* json_member(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto found = value.find(key);
  // The pointer leads into value, so it holds only while value lives unchanged.
  return found == value.end() ? nullptr : &*found;
}

std::optional<std::string> text_member(const Json& value, std::string_view key) {
  const Json* member = json_member(value, key);
  if (!member || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

std::optional<bool> flag_member(const Json& value, std::string_view key) {
  const Json* member = json_member(value, key);
  if (!member || !member->is_boolean()) return std::nullopt;
  return member->get<bool>();
}

std::optional<std::uint64_t> whole_number_member(const Json& value, std::string_view key) {
  const Json* member = json_member(value, key);
  if (!member) return std::nullopt;
  if (member->is_number_unsigned()) return member->get<std::uint64_t>();
  // Integers stored as signed get here, so 5 passes and -5 is refused; the unsigned check comes
  // first to keep numbers above the int64 range.
  if (member->is_number_integer() && member->get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(member->get<std::int64_t>());
  return std::nullopt;
}

}  // namespace tarvoni::processing
