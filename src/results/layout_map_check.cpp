/*
 * Returns success or the message of the first check that fails; the parsed map itself is not
 * handed back.
 */
#include "results/layout_map_check.hpp"

#include <algorithm>
#include <array>

#include "core/json.hpp"

namespace tarvoni::results {

Status validate_layout_map_text(std::string_view text) {
  if (text.size() > kMaxLayoutMapBytes) return fail("Peta Stream terlalu besar.");
  const auto map = parse_json(text);
  if (!map) return fail("Data Peta Stream tidak valid.");

  constexpr std::array<std::string_view, 4> kModes = {"stack", "disabled", "camera_full", "gameplay_only"};
  // find is used only on an object; for other values the end iterator stands in, and the is_object
  // test that comes first below rejects them before mode is dereferenced.
  const auto mode = map->is_object() ? map->find("mode") : map->end();
  if (!map->is_object() || mode == map->end() || !mode->is_string() ||
      std::find(kModes.begin(), kModes.end(), mode->get_ref<const std::string&>()) == kModes.end())
    return fail("Mode Peta Stream tidak valid.");

  const auto donations = map->find("donations");
  // The list may be left out, but a donations member that is null fails the array test.
  if (donations == map->end()) return {};
  if (!donations->is_array() || donations->size() > kMaxLayoutMapDonations) return fail("Event donasi tidak valid.");
  return {};
}

}  // namespace tarvoni::results
