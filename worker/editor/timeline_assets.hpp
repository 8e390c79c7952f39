#pragma once
// The Edit Workspace's timeline assets of a stretch of a source: video keyframe times (ffprobe), a
// filmstrip of frames (one ffmpeg run over the key frames, or a short run per tile) and the sound's waveform (peaks and
// a picture, from one decode split into a few stretches), all made side by side within a bounded number of tools, and
// kept in one folder of the edit cache. The progress file there holds each piece as soon as it exists, so that the
// editor shows its timeline long before the sound of a long source is decoded.
#include <filesystem>
#include <string>

#include "core/json.hpp"
#include "core/result.hpp"
#include "worker/editor/edit_modes.hpp"
#include "worker/media/media_probe.hpp"

namespace tarvoni::worker {

// The asset fields: empty ones when skipped ("--skip-edit-assets"). The source is probed beside
// the key frames' read and the first tile; an infinite `to` is the source's end, which the tiles
// take from the container's header where it states the length (else they wait for the probe) and
// the sound from the probe. `probed`, when given, receives the probe (made also
// when the assets are skipped), so that a caller that needs it does not start another tool run
// (most of a probe's cost is starting ffprobe, not reading the source).
Result<Json> asset_fields(const EditArguments& args, const std::string& source, double from, double to,
                          const std::filesystem::path& folder, MediaInfo* probed = nullptr);

}  // namespace tarvoni::worker
