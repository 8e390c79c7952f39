#pragma once
// The Edit Workspace's timeline assets of a stretch of a source: video keyframe times (ffprobe), a
// filmstrip of frames (a short ffmpeg run per tile) and the sound's waveform (peaks and a picture,
// from one decode split into a few stretches), all made side by side within a bounded number of
// tools, and kept in one folder of the edit cache. The progress file there holds each piece as soon
// as it exists, so that the editor shows its timeline long before the sound of a long source is
// decoded.
#include <filesystem>
#include <string>

#include "core/json.hpp"
#include "core/result.hpp"
#include "worker/editor/edit_modes.hpp"
#include "worker/media/media_probe.hpp"

namespace tarvoni::worker {

// The asset fields: empty ones when skipped ("--skip-edit-assets"). `known` is the source's probe
// when the caller made it already (every look at a long source reads its whole index); without it
// the source is probed beside the first tile.
Result<Json> asset_fields(const EditArguments& args, const std::string& source, double from, double to,
                          const std::filesystem::path& folder, const MediaInfo* known = nullptr);

}  // namespace tarvoni::worker
