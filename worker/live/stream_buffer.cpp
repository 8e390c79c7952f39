/*
 * Turns ffmpeg's segment output into a list of timed files that other threads can query. The
 * segmenter writes files and a CSV list, read_segment_list picks up the finished lines from a byte
 * offset its caller keeps, and push stores them. StreamBuffer's methods share one mutex, and
 * link_range holds it through its file work, so drop_oldest cannot remove a source halfway.
 */
#include "worker/live/stream_buffer.hpp"

#include <exception>
#include <fstream>
#include <string>

namespace tarvoni::worker {

std::string concat_list_entry(const std::filesystem::path& path) {
  std::string quoted;
  for (char c : path.string()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return "file '" + quoted + "'\n";
}

namespace fs = std::filesystem;

std::vector<std::string> segment_output(const fs::path& list, const fs::path& folder) {
  // Timestamps restart in each file, so a segment's place in the stream is known only from the CSV
  // times.
  return {"-f",
          "segment",
          "-segment_time",
          "10",
          "-reset_timestamps",
          "1",
          "-segment_list",
          list.string(),
          "-segment_list_type",
          "csv",
          (folder / "seg_%06d.ts").string()};
}

std::vector<BufferedSegment> read_segment_list(const fs::path& list, const fs::path& folder, std::size_t& offset) {
  std::vector<BufferedSegment> found;
  std::ifstream in(list, std::ios::binary);
  if (!in) return found;
  in.seekg(static_cast<std::streamoff>(offset));
  std::string line;
  while (std::getline(in, line)) {
    // The offset stays before the unfinished line, so the next call reads it again from its start.
    if (in.eof()) break;  // a line not yet ended
    // Binary mode keeps any '\r' in the line, so size plus the newline equals the bytes on disk.
    offset += line.size() + 1;
    // "seg_000003.ts,30.0,40.0" gives start 30 and end 40; a line with fewer than two commas is
    // skipped for good.
    const auto first = line.find(','), second = line.rfind(',');
    if (first == std::string::npos || first == second) continue;
    try {
      found.push_back({folder / line.substr(0, first), std::stod(line.substr(first + 1, second - first - 1)),
                       std::stod(line.substr(second + 1))});
    } catch (const std::exception&) {
    }
  }
  return found;
}

void StreamBuffer::push(BufferedSegment segment) {
  std::lock_guard lock(mutex_);
  segments_.push_back(std::move(segment));
}

void StreamBuffer::drop_oldest() {
  std::lock_guard lock(mutex_);
  if (segments_.empty()) return;
  std::error_code ignored;
  fs::remove(segments_.front().path, ignored);
  segments_.erase(segments_.begin());
}

std::optional<BufferedSegment> StreamBuffer::newest() const {
  std::lock_guard lock(mutex_);
  if (segments_.empty()) return std::nullopt;
  return segments_.back();
}

std::pair<double, double> StreamBuffer::span() const {
  std::lock_guard lock(mutex_);
  if (segments_.empty()) return {0.0, 0.0};
  // Correct only while segments are pushed in time order.
  return {segments_.front().start, segments_.back().end};
}

std::vector<BufferedSegment> StreamBuffer::link_range(double from, double to, const fs::path& folder,
                                                      const std::string& prefix) const {
  std::lock_guard lock(mutex_);
  std::vector<BufferedSegment> linked;
  for (const auto& segment : segments_) {
    // Touching is not overlapping: a segment of 10 to 20 is left out when `from` is 20.
    if (segment.end <= from || segment.start >= to) continue;
    const fs::path target = folder / (prefix + "_" + std::to_string(linked.size()) + ".ts");
    std::error_code error;
    // A hard link cannot replace an existing file, so a leftover goes first.
    fs::remove(target, error);
    fs::create_hard_link(segment.path, target, error);
    if (error) {
      error.clear();
      fs::copy_file(segment.path, target, fs::copy_options::overwrite_existing, error);
      if (error) return {};
    }
    linked.push_back({target, segment.start, segment.end});
  }
  return linked;
}

}  // namespace tarvoni::worker
