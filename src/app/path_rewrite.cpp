/*
 * Swaps old folder paths for new ones in plain text and throughout a JSON value, looking at the
 * character on each side of a match to tell whole paths from partial ones. The JSON entry point
 * walks the value recursively and passes each text through replace_whole_path once per pair.
 */
#include "app/path_rewrite.hpp"

namespace tarvoni::app {
namespace {

constexpr char kSeparator = '/';

bool ends_component(std::string_view text, std::size_t end, std::string_view old_path) {
  if (end == text.size()) return true;
  // An old path such as "/v/Talk/" already closes its last component, so any character may follow.
  if (!old_path.empty() && old_path.back() == kSeparator) return true;
  return text[end] == kSeparator;
}

// The match must not continue a longer path ("/x/v/Z/Talk" is not "/v/Z/Talk"): it starts the
// text, or follows a separator (as in "file:///v/Z/Talk") or a character that delimits a path
// inside a longer text.
bool starts_component(std::string_view text, std::size_t begin) {
  if (begin == 0) return true;
  constexpr std::string_view kDelimiters = " \t\r\n\"'`=:;,|([{<";
  const char before = text[begin - 1];
  return before == kSeparator || kDelimiters.find(before) != std::string_view::npos;
}

bool replace_in_value(Json& value, const std::vector<ReplacementPair>& pairs) {
  if (value.is_string()) {
    const std::string& before = value.get_ref<const std::string&>();
    std::string after = before;
    // Each pair works on the previous pair's result, so order matters: A to B followed by B to C
    // turns A into C.
    for (const auto& [old_path, new_path] : pairs) after = replace_whole_path(after, old_path, new_path);
    if (after == before) return false;
    value = std::move(after);
    return true;
  }
  bool changed = false;
  if (value.is_array() || value.is_object()) {
    // The recursive call stands left of ||, since otherwise the elements after the first change
    // would be skipped.
    for (auto& element : value) changed = replace_in_value(element, pairs) || changed;
  }
  return changed;
}

}  // namespace

std::string replace_whole_path(std::string_view text, std::string_view old_path, std::string_view new_path) {
  // An empty pattern matches without moving `pos` forward, so the loop below might never end.
  if (old_path.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t found = text.find(old_path, pos);
    if (found == std::string_view::npos) break;
    const std::size_t end = found + old_path.size();
    if (starts_component(text, found) && ends_component(text, end, old_path)) {
      out.append(text.substr(pos, found - pos));
      out.append(new_path);
      pos = end;
    } else {
      // Steps only one character past a rejected match, so a valid match overlapping it is still
      // found.
      out.append(text.substr(pos, found + 1 - pos));
      pos = found + 1;
    }
  }
  out.append(text.substr(std::min(pos, text.size())));
  return out;
}

bool replace_in_json_strings(Json& value, const std::vector<ReplacementPair>& pairs) {
  return replace_in_value(value, pairs);
}

}  // namespace tarvoni::app
