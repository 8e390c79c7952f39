#pragma once
// The Party Clip render: every timeline segment is composed with ffmpeg from the member streams'
// rolling buffers in the segment's layout (party_layout.hpp), the segments are joined, and the
// clip is moved into the output folder in one step. Asked for subtitles, the joined clip's sound
// is transcribed by the user's AI service, as a clip job's is, and the cues are burned in; a clip
// whose subtitles cannot be made is still delivered, without them, and says why. A cancelled or
// failed render leaves no file behind, neither the clip nor its work folder.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "worker/ai/ai_service.hpp"
#include "worker/common/tool_runner.hpp"
#include "worker/live/stream_buffer.hpp"

namespace tarvoni::worker {

struct PartyRenderSource {
  std::shared_ptr<const StreamBuffer> buffer;
  double start = 0;  // stream seconds at clip time 0, offsets applied
  bool has_audio = true;
};

struct PartyRenderRequest {
  std::string candidate_id;
  std::string title;  // the clip's file name, before cleaning
  double duration = 0;
  Json timeline;  // the segments, as the candidate (or the user's edit) holds them
  std::vector<std::string> source_ids;
  std::map<std::string, PartyRenderSource> sources;
  int width = 720, height = 1280;
  std::filesystem::path work_dir;  // removed when the render ends
  std::filesystem::path output_dir;
  std::string ffmpeg = "ffmpeg";
  // The page's render options; "subtitle_mode" "on" asks for subtitles in the caption style of
  // the "subtitle_*" members.
  Json render_options = Json::object();
  std::optional<AiServiceConfig> ai_service;  // the service the host handed over, if any
};

// What became of the subtitles: "skipped" (not asked), "pending", "transcribing", "burned",
// "no_speech", "unavailable" (no AI service with audio input) or "failed".
struct PartyRenderOutcome {
  std::filesystem::path path;
  std::string subtitle_status;
  std::string subtitle_note;  // why a clip asked with subtitles has none
};

bool party_subtitles_wanted(const Json& render_options);

// Progress 0..100 with the stage, its message and the subtitles' status.
using PartyRenderProgress = std::function<void(double, const std::string&, const std::string&, const std::string&)>;

// The output size of a render quality for a 9:16 clip; "auto" takes 1080p when every source is
// at least 1080 pixels high (`smallest_source_height`, 0 when unknown), else 720p.
std::pair<int, int> party_output_size(const std::string& quality, int smallest_source_height);

// Renders the clip. A cancel through `runner` fails with kToolCancelled.
Result<PartyRenderOutcome> render_party_clip(const PartyRenderRequest& request, ToolRunner& runner,
                                             const PartyRenderProgress& progress);

}  // namespace tarvoni::worker
