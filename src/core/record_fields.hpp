#pragma once
// One member of a record with the name it carries outside the program (a call argument's key):
// a record lists its members once as a tuple of these, and readers walk that list.
#include <string_view>

namespace tarvoni {

template <class R, class T>
struct RecordField {
  using record_type = R;
  using value_type = T;
  std::string_view name;
  T R::*member;
};

template <class R, class T>
constexpr RecordField<R, T> field(std::string_view name, T R::*member) {
  return {name, member};
}

}  // namespace tarvoni
