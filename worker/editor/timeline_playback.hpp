#pragma once
// The Edit Workspace's playback copy of a source whose container the media engine seeks in slowly
// (AVI): the same streams copied unchanged into an MP4 with its index at the front, so that the
// editor's seeks land at once and a time in the copy is the same time in the source.
#include <filesystem>
#include <optional>
#include <string>

#include "worker/media/media_probe.hpp"

namespace tarvoni::worker {

// Whether the editor plays a copy of a source of this probe rather than the source itself: by
// the container ffprobe read, whatever the file's name says.
bool wants_playback_copy(const MediaInfo& media);

// The copy "playback.mp4" in `folder`, made once per source (kept while it is newer than the
// source; written under another name and renamed into place, so that a half-made copy never has
// the copy's name). Nothing when the streams do not fit an MP4 or ffmpeg fails: the editor then
// plays the source.
std::optional<std::filesystem::path> playback_copy(const std::string& ffmpeg, const std::string& source,
                                                   const MediaInfo& media, const std::filesystem::path& folder);

}  // namespace tarvoni::worker
