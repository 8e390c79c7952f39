#pragma once
// The kinds of call arguments and how each is read from the call's JSON. A failure carries the
// JSON reader's description ("invalid type: <what came>, expected <what was wanted>" or
// "invalid value: ..."); the dispatcher puts the "invalid args ..." prefix in front.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::commands {

// How a JSON value is named in a description: "null", "boolean `true`", "integer `5`",
// "floating point `2.5`", "string \"abc\"", "sequence", "map".
std::string describe_json_value(const Json& value);
// "invalid type: <value described>, expected <expected>".
std::string invalid_type(const Json& value, std::string_view expected);
// "invalid value: <value described>, expected <expected>".
std::string invalid_value(const Json& value, std::string_view expected);
// A double as the reader writes it in a description: shortest round-trip digits, ".0" for a
// whole number, exponent form outside 1e-5 .. 1e16 ("1e21", "1.8446744073709552e19").
std::string reader_float_text(double value);

// Every kind has a name() ("text", "flag", "u64", "u32", "number", "value", "record", "<element>[]",
// "<inner>?" for optional): the interface's list of host commands uses the same names and is
// checked against this table.
namespace kind {

struct Text {
  static std::string name() { return "text"; }
  using type = std::string;
  static Result<type> decode(const Json& value);
};

struct Flag {
  static std::string name() { return "flag"; }
  using type = bool;
  static Result<type> decode(const Json& value);
};

struct U64 {
  static std::string name() { return "u64"; }
  using type = std::uint64_t;
  static Result<type> decode(const Json& value);
};

struct U32 {
  static std::string name() { return "u32"; }
  using type = std::uint32_t;
  static Result<type> decode(const Json& value);
};

struct Number {
  static std::string name() { return "number"; }
  using type = double;
  static Result<type> decode(const Json& value);
};

// Any JSON value, null included, passed on unchanged.
struct Value {
  static std::string name() { return "value"; }
  using type = Json;
  static Result<type> decode(const Json& value) { return value; }
};

template <class Element>
struct ListOf {
  static std::string name() { return Element::name() + "[]"; }
  using type = std::vector<typename Element::type>;
  static Result<type> decode(const Json& value) {
    if (!value.is_array()) return fail(invalid_type(value, "a sequence"));
    type items;
    items.reserve(value.size());
    for (const auto& element : value) items.push_back(TRY(Element::decode(element)));
    return items;
  }
};

// A named option record: R provides `static Result<R> from_call_json(const Json&)` whose failure
// is the reader's description (a member that does not decode, a required member missing, or
// "invalid type: ..., expected struct <Name>" for a value that is no object).
template <class R>
struct Record {
  static std::string name() { return "record"; }
  using type = R;
  static Result<type> decode(const Json& value) { return R::from_call_json(value); }
};

// Missing or null: not given. Otherwise as the inner kind.
template <class Inner>
struct Optional {
  static std::string name() { return Inner::name() + "?"; }
  using type = std::optional<typename Inner::type>;
  using inner = Inner;
};

}  // namespace kind

// The kind that decodes a record member of type T (a record decoded by its field list).
template <class T>
struct kind_of;
template <>
struct kind_of<std::string> {
  using type = kind::Text;
};
template <>
struct kind_of<bool> {
  using type = kind::Flag;
};
template <>
struct kind_of<std::uint64_t> {
  using type = kind::U64;
};
template <>
struct kind_of<std::uint32_t> {
  using type = kind::U32;
};
template <>
struct kind_of<double> {
  using type = kind::Number;
};
template <>
struct kind_of<Json> {
  using type = kind::Value;
};
template <class T>
struct kind_of<std::vector<T>> {
  using type = kind::ListOf<typename kind_of<T>::type>;
};
template <class T>
struct kind_of<std::optional<T>> {
  using type = kind::Optional<typename kind_of<T>::type>;
};
template <class T>
using kind_of_t = typename kind_of<T>::type;

template <class K>
struct is_optional_kind : std::false_type {};
template <class Inner>
struct is_optional_kind<kind::Optional<Inner>> : std::true_type {};

// Missing key: "invalid args `<key>` for command `<name>`: command <name> missing required key <key>".
std::string missing_key_message(std::string_view command, std::string_view key);
// "invalid args `<key>` for command `<name>`: <detail>".
std::string invalid_args_message(std::string_view command, std::string_view key, std::string_view detail);

// One argument of a call, read by its key. A body that is not an object has no keys.
template <class K>
Result<typename K::type> decode_argument(const Json& args, std::string_view command, std::string_view key) {
  const Json* found = nullptr;
  if (args.is_object()) {
    auto it = args.find(key);
    if (it != args.end()) found = &*it;
  }
  if constexpr (is_optional_kind<K>::value) {
    if (found == nullptr || found->is_null()) return typename K::type{};
    auto decoded = K::inner::decode(*found);
    if (!decoded) return fail(invalid_args_message(command, key, decoded.error()));
    return typename K::type{std::move(*decoded)};
  } else {
    if (found == nullptr) return fail(missing_key_message(command, key));
    auto decoded = K::decode(*found);
    if (!decoded) return fail(invalid_args_message(command, key, decoded.error()));
    return std::move(*decoded);
  }
}

}  // namespace tarvoni::commands
