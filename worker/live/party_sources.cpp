/*
 * Turns a stretch of each member's rolling buffer into a private MP4 and keeps the offsets in the
 * candidate's JSON true to it. Once a source has a `path`, its offsets count in file time; without
 * one they stay in stream time. The later functions choose their branch by that key alone, so it
 * must be set together with the file-time values.
 */
#include "worker/live/party_sources.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>

#include "worker/common/json_values.hpp"

namespace tarvoni::worker {

namespace fs = std::filesystem;

void keep_party_source_files(Json& candidate, const std::map<std::string, std::shared_ptr<const StreamBuffer>>& buffers,
                             const fs::path& folder, double reach, const std::string& ffmpeg, ToolRunner& runner) {
  const double duration = number_or(candidate, "duration", 0);
  std::error_code error;
  // The streams' pictures and sound are the user's: only the user may read them.
  fs::create_directories(folder, error);
  // Set explicitly, since create_directories leaves the mode of a folder that already exists as it
  // was.
  if (!error) fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
  if (error || !candidate.contains("sources")) return;
  int index = 0;
  for (auto& source : candidate["sources"]) {
    // Counted before any skip, so a file's number stays the source's place in the list even when
    // an earlier source got no file.
    ++index;
    const auto buffer = buffers.find(text_or(source, "stream_id"));
    if (buffer == buffers.end() || !buffer->second) continue;
    const double base = number_or(source, "base_offset", 0);
    // Whole segments, so that the file starts exactly at a known stream time.
    const std::string stem = std::to_string(index);
    auto linked = buffer->second->link_range(base - reach, base + duration + reach, folder, "link" + stem);
    if (linked.empty()) continue;
    const fs::path list = folder / ("link" + stem + ".txt");
    {
      // The inner scope closes the list, and so flushes it, before ffmpeg reads it.
      std::ofstream out(list, std::ios::binary | std::ios::trunc);
      for (const auto& segment : linked) {
        out << concat_list_entry(segment.path);
      }
    }
    const fs::path file = folder / (stem + ".mp4");
    // The `?` makes a missing picture or sound track no error; `-c copy` keeps the segments'
    // encoding, so cuts fall on segment edges only.
    auto run =
        runner.run({ffmpeg,   "-hide_banner", "-nostdin", "-loglevel", "error",       "-y",         "-f",
                    "concat", "-safe",        "0",        "-i",        list.string(), "-map",       "0:v:0?",
                    "-map",   "0:a:0?",       "-c",       "copy",      "-movflags",   "+faststart", file.string()});
    for (const auto& segment : linked) fs::remove(segment.path, error);
    fs::remove(list, error);
    if (run && run->status.success())
      fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, error);
    // On success `error` holds the result of the permissions call, not of the removals above: a
    // file whose mode could not be set is dropped too.
    if (!run || !run->status.success() || error) {
      fs::remove(file, error);
      continue;
    }
    const double start = linked.front().start;
    const double length = linked.back().end - start;
    // With base 100, duration 30, reach 10 and segments covering 88 to 142, the clip starts at 12
    // in a file of 54 seconds, and the bounds are -10 and 10. Had the segments begun at 95, the
    // lower bound would be -5.
    const double in_file = base - start;
    source["path"] = file.string();
    source["base_offset"] = std::round(in_file * 1000) / 1000;
    source["offset_adjust_min"] = std::min(0.0, std::max(-reach, -in_file));
    source["offset_adjust_max"] = std::clamp(length - in_file - duration, 0.0, reach);
    source["file_seconds"] = std::round(length * 1000) / 1000;
  }
}

// `reach` must not be negative, because std::clamp needs its low bound at or under its high one.
void move_party_source(Json& source, double shift, double duration, double reach, double buffer_first) {
  const double base = number_or(source, "base_offset", 0) + shift;
  if (source.contains("path")) {
    // Never before its file's start; past its end it holds its last picture and falls silent, as
    // a render does with a short buffer. The adjust bounds stay inside the file.
    const double length = number_or(source, "file_seconds", 0);
    const double in_file = std::max(0.0, base);
    source["base_offset"] = std::round(in_file * 1000) / 1000;
    source["offset_adjust_min"] = std::min(0.0, std::max(-reach, -in_file));
    source["offset_adjust_max"] = std::clamp(length - in_file - duration, 0.0, reach);
  } else {
    // In stream time only the lower bound is worked out again: moved to 100 with the buffer
    // starting at 95 and a reach of 10, it becomes -5.
    const double moved = std::max(0.0, base);
    source["base_offset"] = std::round(moved * 1000) / 1000;
    source["offset_adjust_min"] = std::min(0.0, std::max(-reach, buffer_first - moved));
  }
}

std::shared_ptr<const StreamBuffer> party_source_buffer(const Json& source,
                                                        std::shared_ptr<const StreamBuffer> stream) {
  const std::string path = text_or(source, "path");
  std::error_code error;
  if (path.empty() || !fs::is_regular_file(path, error)) return stream;
  auto file = std::make_shared<StreamBuffer>();
  // A single segment from 0 to the largest double, so file seconds serve as stream seconds; its
  // end says nothing of the file's real length.
  file->push({path, 0, std::numeric_limits<double>::max()});
  return file;
}

}  // namespace tarvoni::worker
