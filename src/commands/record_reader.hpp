#pragma once
// Reads the members of an option record by their camelCase names, in the record's order; the
// first missing or mistyped member is the refusal ("missing field `name`" or the kind's text).
#include <optional>
#include <string>
#include <string_view>

#include "commands/argument_kinds.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::commands {

class RecordReader {
 public:
  RecordReader(const Json& value, std::string_view record) : value_(value), record_(record) {}

  Status check_object() const {
    if (value_.is_object()) return {};
    return fail(invalid_type(value_, "struct " + std::string(record_)));
  }
  template <class K>
  Result<typename K::type> required(std::string_view key) const {
    const auto it = value_.find(key);
    if (it == value_.end()) return fail("missing field `" + std::string(key) + "`");
    return K::decode(*it);
  }
  template <class K>
  Result<std::optional<typename K::type>> optional(std::string_view key) const {
    const auto it = value_.find(key);
    if (it == value_.end() || it->is_null()) return std::optional<typename K::type>{};
    return std::optional<typename K::type>(TRY(K::decode(*it)));
  }

 private:
  const Json& value_;
  std::string_view record_;
};

}  // namespace tarvoni::commands
