/*
 * Turns one timeline segment into frame-fraction tiles, which the render scales to pixels and
 * overlays in list order. Stream ids are first narrowed to the candidate's sources, with fallbacks
 * for the main, game and speaker roles, so a stale id cannot reach a tile. The layout name then
 * picks fixed tiles or an even vertical stack; an unrecognised name ends in the stack of members.
 */
#include "worker/common/json_values.hpp"
#include "worker/live/party_layout.hpp"

#include <algorithm>

namespace tarvoni::worker {

namespace {

bool contains(const std::vector<std::string>& list, const std::string& id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

// The entries of a list of ids that are candidate sources, in order.
std::vector<std::string> known_ids(const Json& object, const char* key, const std::vector<std::string>& sources) {
  // A missing or non-array value gives an empty list, and entries that are not known strings are
  // skipped. Repeats are kept.
  std::vector<std::string> ids;
  const auto found = object.find(key);
  if (found == object.end() || !found->is_array()) return ids;
  for (const auto& id : *found)
    if (id.is_string() && contains(sources, id.get<std::string>())) ids.push_back(id.get<std::string>());
  return ids;
}

void stack(std::vector<PartyTile>& tiles, const std::vector<std::string>& streams, double top, double height) {
  // A double keeps the divisions fractional. Five streams from top 0.58 over height 0.42 get 0.084
  // each, the second starting at 0.664.
  const double n = static_cast<double>(streams.size());
  for (std::size_t i = 0; i < streams.size(); ++i)
    tiles.push_back({streams[i], 0, top + height * static_cast<double>(i) / n, 1, height / n});
}

}  // namespace

std::vector<PartyTile> party_segment_tiles(const Json& segment, const std::vector<std::string>& sources) {
  std::vector<PartyTile> tiles;
  const std::vector<std::string> members = known_ids(segment, "sources", sources);
  std::string main = text_or(segment, "source");
  if (!contains(sources, main)) main = !members.empty() ? members.front() : (!sources.empty() ? sources.front() : "");
  if (main.empty()) return tiles;
  std::string game = text_or(segment, "game_source");
  if (!contains(sources, game)) game = main;
  const std::vector<std::string> cameras = known_ids(segment, "camera_sources", sources);
  std::string speaker = text_or(segment, "speaker_source");
  if (!contains(cameras, speaker)) speaker = cameras.empty() ? "" : cameras.front();
  const std::string layout = text_or(segment, "layout");

  if (layout == "gameplay_only") return {{game}};
  // Without a usable camera, both gaming layouts fall through to the member layouts below.
  if ((layout == "gaming_speaker" || layout == "gaming_all_cams") && !cameras.empty()) {
    std::vector<std::string> ordered{speaker};
    for (const auto& camera : cameras)
      if (camera != speaker) ordered.push_back(camera);
    // The speaker comes first in the ordered list, so a lone camera gets the same split under
    // either layout name.
    if (layout == "gaming_speaker" || ordered.size() == 1) return {{game, 0, 0, 1, 0.64}, {speaker, 0, 0.64, 1, 0.36}};
    if (ordered.size() == 2)
      return {{game, 0, 0, 1, 0.62}, {ordered[0], 0, 0.62, 0.5, 0.38}, {ordered[1], 0.5, 0.62, 0.5, 0.38}};
    if (ordered.size() == 3)
      return {{ordered[0], 0, 0, 1, 0.24},
              {game, 0, 0.24, 1, 0.48},
              {ordered[1], 0, 0.72, 0.5, 0.28},
              {ordered[2], 0.5, 0.72, 0.5, 0.28}};
    if (ordered.size() == 4)
      return {{ordered[0], 0, 0, 0.5, 0.24},
              {ordered[1], 0.5, 0, 0.5, 0.24},
              {game, 0, 0.24, 1, 0.48},
              {ordered[2], 0, 0.72, 0.5, 0.28},
              {ordered[3], 0.5, 0.72, 0.5, 0.28}};
    // Five or more cameras arrive here and share the bottom 42 percent as full-width strips.
    tiles.push_back({game, 0, 0, 1, 0.58});
    stack(tiles, ordered, 0.58, 0.42);
    return tiles;
  }
  const std::vector<std::string> shown = members.empty() ? std::vector<std::string>{main} : members;
  if (layout == "pov_full" || layout == "reaction_full" || shown.size() == 1) return {{main}};
  if (layout == "reaction_pip") {
    // The main stream must precede the inset, because later tiles are drawn over earlier ones.
    for (const auto& other : shown)
      if (other != main) return {{main}, {other, 0.575, 0.6759375, 0.4, 0.31, true}};
    return {{main}};
  }
  // A member listed twice would otherwise take two strips and shrink the rest.
  std::vector<std::string> distinct;
  for (const auto& id : shown)
    if (!contains(distinct, id)) distinct.push_back(id);
  stack(tiles, distinct, 0, 1);
  return tiles;
}

}  // namespace tarvoni::worker
