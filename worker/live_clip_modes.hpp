#pragma once
// The one-shot modes of live monitoring's tools: clip merge (--merge-clips), the Quality Gate
// (--assess-clip) and live-stream search (--multistream-search).
#include <optional>
#include <string>
#include <vector>

namespace tarvoni::worker {

// The exit code when argv names one of these modes, else nothing.
std::optional<int> run_live_clip_mode(const std::vector<std::string>& argv);

}  // namespace tarvoni::worker
