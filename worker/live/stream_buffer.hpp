#pragma once
// The rolling buffer of one watched stream as the other parts of the manager see it: the ten-
// second segments on disk with their times in stream seconds. The stream's reader adds and drops
// segments; a Party Clip render takes its own links to the segments it needs, under the same
// lock, so the rolling buffer never deletes a file from under a render.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tarvoni::worker {

struct BufferedSegment {
  std::filesystem::path path;
  double start = 0;  // stream seconds
  double end = 0;
};

// The output options of the stream reader's ffmpeg: ten-second MPEG-TS segments in `folder`, each
// named in the CSV list `list` ("name,start,end", stream seconds) once it is written.
std::vector<std::string> segment_output(const std::filesystem::path& list, const std::filesystem::path& folder);

// The segments `list` names after byte `offset`, which moves past the lines read; a line not yet
// ended (the segmenter still writing it) is left for a later read.
std::vector<BufferedSegment> read_segment_list(const std::filesystem::path& list, const std::filesystem::path& folder,
                                               std::size_t& offset);

// The line of ffmpeg's concat list that names `path` ("file '<path>'", quotes escaped).
std::string concat_list_entry(const std::filesystem::path& path);

class StreamBuffer {
 public:
  void push(BufferedSegment segment);
  // Drops (and deletes) the oldest segment.
  void drop_oldest();
  // The newest segment, when there is one.
  std::optional<BufferedSegment> newest() const;
  // Stream seconds held: [first start, last end]; {0, 0} when empty.
  std::pair<double, double> span() const;
  // Hard links (else copies) of the segments overlapping [from, to) in `folder`, oldest first,
  // named "<prefix>_<n>.ts". An empty list when none overlaps or a link fails.
  std::vector<BufferedSegment> link_range(double from, double to, const std::filesystem::path& folder,
                                          const std::string& prefix) const;

 private:
  mutable std::mutex mutex_;
  std::vector<BufferedSegment> segments_;
};

}  // namespace tarvoni::worker
