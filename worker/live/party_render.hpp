#pragma once
// The Party Clip render: every timeline segment is composed with ffmpeg from the member streams'
// rolling buffers in the segment's layout (party_layout.hpp), the segments are joined, and the
// clip is moved into the output folder in one step. A cancelled or failed render leaves no file
// behind, neither the clip nor its work folder.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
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
  Json timeline;      // the segments, as the candidate (or the user's edit) holds them
  std::vector<std::string> source_ids;
  std::map<std::string, PartyRenderSource> sources;
  int width = 720, height = 1280;
  std::filesystem::path work_dir;    // removed when the render ends
  std::filesystem::path output_dir;
  std::string ffmpeg = "ffmpeg";
};

// Progress 0..100 with the stage and its message.
using PartyRenderProgress = std::function<void(double, const std::string&, const std::string&)>;

// The output size of a render quality for a 9:16 clip; "auto" takes 1080p when every source is
// at least 1080 pixels high (`smallest_source_height`, 0 when unknown), else 720p.
std::pair<int, int> party_output_size(const std::string& quality, int smallest_source_height);

// Renders the clip; answers its path. A cancel through `runner` fails with kToolCancelled.
Result<std::filesystem::path> render_party_clip(const PartyRenderRequest& request, ToolRunner& runner,
                                                const PartyRenderProgress& progress);

}  // namespace tarvoni::worker
