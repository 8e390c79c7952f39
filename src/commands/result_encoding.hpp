#pragma once
// How a command's value becomes the answer's JSON text: compact, records as objects with their
// fields in order, texts in UTF-8 unescaped, nothing -> null. A value that cannot be encoded (a
// text that is no valid UTF-8) answers the encoding error's text instead.
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::commands {

// Records provide `OrderedJson to_json() const`, or a free `OrderedJson record_json(const R&)`
// found by lookup.
template <class T>
concept HasToJsonMember = requires(const T& value) {
  { value.to_json() } -> std::convertible_to<OrderedJson>;
};
template <class T>
concept HasRecordJson = requires(const T& value) {
  { record_json(value) } -> std::convertible_to<OrderedJson>;
};

template <class T>
OrderedJson to_answer_json(const T& value);

template <class T>
OrderedJson to_answer_json_impl(const T& value) {
  if constexpr (std::is_same_v<T, OrderedJson>) {
    return value;
  } else if constexpr (std::is_same_v<T, Json>) {
    return OrderedJson::parse(value.dump(-1, ' ', false, Json::error_handler_t::strict));
  } else if constexpr (HasToJsonMember<T>) {
    return value.to_json();
  } else if constexpr (HasRecordJson<T>) {
    return record_json(value);
  } else {
    return OrderedJson(value);
  }
}

template <class T>
struct AnswerJson {
  static OrderedJson make(const T& value) { return to_answer_json_impl(value); }
};
template <class T>
struct AnswerJson<std::optional<T>> {
  static OrderedJson make(const std::optional<T>& value) {
    return value ? to_answer_json(*value) : OrderedJson(nullptr);
  }
};
template <class T>
struct AnswerJson<std::vector<T>> {
  static OrderedJson make(const std::vector<T>& value) {
    OrderedJson out = OrderedJson::array();
    for (const auto& item : value) out.push_back(to_answer_json(item));
    return out;
  }
};

template <class T>
OrderedJson to_answer_json(const T& value) {
  return AnswerJson<T>::make(value);
}

// Compact text of an answer JSON, or the encoding error's text.
Result<std::string> encode_answer_json(const OrderedJson& value);
Result<std::string> encode_answer_json(const Json& value);

template <class T>
Result<std::string> encode_answer(const T& value) {
  try {
    if constexpr (std::is_same_v<T, CompactJsonText>) {
      return value.text;
    } else if constexpr (std::is_same_v<T, Json>) {
      return encode_answer_json(value);
    } else {
      return encode_answer_json(to_answer_json(value));
    }
  } catch (const std::exception& error) {
    return fail(error.what());
  }
}

}  // namespace tarvoni::commands
