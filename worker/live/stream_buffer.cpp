#include "worker/live/stream_buffer.hpp"

#include <string>

namespace tarvoni::worker {

std::string concat_list_entry(const std::filesystem::path& path) {
  std::string quoted;
  for (char c : path.string()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return "file '" + quoted + "'\n";
}

namespace fs = std::filesystem;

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
  return {segments_.front().start, segments_.back().end};
}

std::vector<BufferedSegment> StreamBuffer::link_range(double from, double to, const fs::path& folder,
                                                      const std::string& prefix) const {
  std::lock_guard lock(mutex_);
  std::vector<BufferedSegment> linked;
  for (const auto& segment : segments_) {
    if (segment.end <= from || segment.start >= to) continue;
    const fs::path target = folder / (prefix + "_" + std::to_string(linked.size()) + ".ts");
    std::error_code error;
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
