#pragma once
// A video file's length as its container states it in its header, read without a tool: the movie
// header of an MP4 or QuickTime file ("moov"/"mvhd") or the segment information of a Matroska or
// WebM file ("Info"/"Duration"). A few small reads near the header, however long the source, so
// that work that needs only the length starts before ffprobe (whose start alone costs more than
// these reads) has answered. This is the length ffprobe reports for such a file.
#include <filesystem>
#include <optional>

namespace tarvoni::worker {

// Seconds; nothing for another container, a fragmented MP4 (its length is the sum of its
// fragments), a header that states no length, or a file that cannot be read.
std::optional<double> container_duration(const std::filesystem::path& file);

}  // namespace tarvoni::worker
