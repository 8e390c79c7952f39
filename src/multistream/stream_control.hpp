#pragma once
// The commands on a watched stream (stop, pause and resume detection, layout analysis, layout
// change, manual stream map) and the check of a manual stream map. Each builds one manager
// command and sends it; the manager's events report the effect.
#include <optional>
#include <string>

#include "core/json.hpp"
#include "core/result.hpp"
#include "multistream/multistream_state.hpp"

namespace tarvoni::multistream {

inline constexpr const char* kManualMapRefused =
    "Peta Stream manual memerlukan kotak Facecam di dalam sumber. Tamu / Discord dan Donation opsional.";
inline constexpr std::size_t kManualMapMaxBytes = 128000;

// The layouts a running stream may switch to (those of a start, without "auto").
bool is_stream_layout(const std::string& layout);

// [x, y, w, h] of finite numbers inside the picture (edges may pass 1 by at most 0.0001).
bool is_valid_layout_box(const Json& box);
Status validate_manual_layout_map(const Json& map);

Json build_detection_command(const std::string& name, const std::optional<std::string>& stream_id);

Status stop_multistream(MultiStreamState& state, const std::string& stream_id);
Status pause_multistream_detection(MultiStreamState& state, const std::optional<std::string>& stream_id);
Status resume_multistream_detection(MultiStreamState& state, const std::optional<std::string>& stream_id);
Status reanalyze_multistream_layout(MultiStreamState& state, const std::string& stream_id);
Status update_multistream_layout(MultiStreamState& state, const std::string& stream_id, const std::string& layout);
Status set_multistream_layout_map(MultiStreamState& state, const std::string& stream_id, const Json& layout_map);

}  // namespace tarvoni::multistream
