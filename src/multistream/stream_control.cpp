/*
 * Builds the manager commands that act on one watched stream, or on detection with an optional
 * stream id, and checks layouts and manual maps before they are sent. Boxes are the base of the
 * map check: the streamer tile, the guest tile, face boxes and the donation box all go through the
 * same test. No function here changes the shared state itself; the result only says whether the
 * command was accepted and sent.
 */
#include "multistream/stream_control.hpp"

#include <cmath>

#include "multistream/manager_channel.hpp"

namespace tarvoni::multistream {

namespace {

// Room for rounding in sums of fractions: x 0.3 with w 0.70005 gives 1.00005 and passes, while w
// 0.701 gives 1.001 and is refused.
constexpr double kEdgeSlack = 1.0001;

// A missing key is fine; a present one must hold a valid box.
bool optional_box_ok(const Json& object, const char* key) {
  return !object.contains(key) || is_valid_layout_box(object.at(key));
}

// Only a boolean true hides a tile; a missing key or a value of another type counts as visible.
bool not_hidden(const Json& object) {
  const auto found = object.find("hidden");
  return found == object.end() || !found->is_boolean() || !found->get<bool>();
}

bool tile_ok(const Json& tile) {
  if (!tile.is_object() || !tile.contains("box") || !is_valid_layout_box(tile.at("box"))) return false;
  return optional_box_ok(tile, "face") && not_hidden(tile);
}

}  // namespace

bool is_stream_layout(const std::string& layout) {
  for (const char* name : {"cam_top", "concert", "cam_bottom", "stream_map", "smart_center", "gameplay_only",
                           "single_speaker", "two_speaker_split"}) {
    if (layout == name) return true;
  }
  return false;
}

bool is_valid_layout_box(const Json& box) {
  // The size is checked first, so the loop below can read four entries without going out of range.
  if (!box.is_array() || box.size() != 4) return false;
  double v[4];
  for (std::size_t i = 0; i < 4; ++i) {
    if (!box[i].is_number()) return false;
    v[i] = box[i].get<double>();
    if (!std::isfinite(v[i])) return false;
  }
  const auto [x, y, w, h] = std::tuple{v[0], v[1], v[2], v[3]};
  // Position may be 0, but width and height must be above 0, so an empty box is refused.
  return x >= 0 && y >= 0 && w > 0 && x + w <= kEdgeSlack && h > 0 && y + h <= kEdgeSlack;
}

Status validate_manual_layout_map(const Json& map) {
  const auto refused = [] { return fail(kManualMapRefused); };
  if (!map.is_object()) return refused();
  // Each key is looked for before it is read, because at() throws when the key is missing.
  if (!map.contains("mode") || map.at("mode") != "stack") return refused();
  if (!map.contains("streamer") || !tile_ok(map.at("streamer"))) return refused();
  if (!map.contains("guests") || !map.at("guests").is_object()) return refused();
  const Json& guests = map.at("guests");
  // The guests object and its tiles array are required, but the array may be empty; more than one
  // guest tile is refused.
  if (!guests.contains("tiles") || !guests.at("tiles").is_array() || guests.at("tiles").size() > 1) return refused();
  for (const auto& tile : guests.at("tiles")) {
    if (!tile_ok(tile)) return refused();
  }
  if (!optional_box_ok(map, "donation_box")) return refused();
  // The donations list may be missing or empty; null or a filled list is refused.
  if (map.contains("donations") && (!map.at("donations").is_array() || !map.at("donations").empty())) return refused();
  std::string text;
  try {
    // The strict handler throws on text that is not valid UTF-8. It is caught here, so the caller
    // gets a failed status and not an exception.
    text = map.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception& error) {
    return fail(json_error_text(error));
  }
  // Measured in bytes of the compact form: 128000 pass, 128001 are refused.
  if (text.size() > kManualMapMaxBytes) return refused();
  return {};
}

Json build_detection_command(const std::string& name, const std::optional<std::string>& stream_id) {
  Json command{{"command", name}};
  // A missing and an empty id are treated alike: the command then carries no "stream_id" key.
  if (stream_id && !stream_id->empty()) command["stream_id"] = *stream_id;
  return command;
}

Status stop_multistream(MultiStreamState& state, const std::string& stream_id) {
  return send_manager_command(state.manager, Json{{"command", "remove"}, {"stream_id", stream_id}});
}

Status pause_multistream_detection(MultiStreamState& state, const std::optional<std::string>& stream_id) {
  return send_manager_command(state.manager, build_detection_command("pause_detection", stream_id));
}

Status resume_multistream_detection(MultiStreamState& state, const std::optional<std::string>& stream_id) {
  return send_manager_command(state.manager, build_detection_command("resume_detection", stream_id));
}

Status reanalyze_multistream_layout(MultiStreamState& state, const std::string& stream_id) {
  return send_manager_command(state.manager, Json{{"command", "reanalyze_layout"}, {"stream_id", stream_id}});
}

Status update_multistream_layout(MultiStreamState& state, const std::string& stream_id, const std::string& layout) {
  // "auto" is refused here too, since the accepted list does not contain it.
  if (!is_stream_layout(layout)) return fail("Smart Layout tidak valid.");
  return send_manager_command(state.manager,
                              Json{{"command", "set_layout"}, {"stream_id", stream_id}, {"layout", layout}});
}

Status set_multistream_layout_map(MultiStreamState& state, const std::string& stream_id, const Json& layout_map) {
  TRY_STATUS(validate_manual_layout_map(layout_map));
  return send_manager_command(
      state.manager, Json{{"command", "set_layout_map"}, {"stream_id", stream_id}, {"layout_map", layout_map}});
}

}  // namespace tarvoni::multistream
