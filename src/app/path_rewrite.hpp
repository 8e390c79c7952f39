#pragma once
// Rewriting stored paths after folders were moved: result descriptions, project files and editor
// state hold absolute paths as JSON texts, and each moved folder turns into a pair
// (old path text, new path text) that is applied to them.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.hpp"

namespace tarvoni::app {

using ReplacementPair = std::pair<std::string, std::string>;

// Replaces every occurrence of `old_path` in `text` that is a whole path: it must end where the
// text ends or where a separator follows, so ".../Talk" rewrites ".../Talk" and ".../Talk/a.mp4"
// but leaves ".../Talk 2/a.mp4" and ".../Talk.mp4" alone; and it must not continue a longer path
// (it starts the text or follows a separator, white space, a quote or one of = : ; , | ( [ { <). Scans left to right; a
// replaced part is never looked at again. An empty `old_path` changes nothing.
std::string replace_whole_path(std::string_view text, std::string_view old_path, std::string_view new_path);

// Applies every pair, in list order, to every text value inside `value` (array elements and
// object values; keys, numbers, booleans and null are left as they are). True when any text
// ended up different.
bool replace_in_json_strings(Json& value, const std::vector<ReplacementPair>& pairs);

}  // namespace tarvoni::app
