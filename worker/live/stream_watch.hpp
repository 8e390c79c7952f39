#pragma once
// One watched stream of the multi-stream manager: its reader (yt-dlp into ffmpeg's segmenter),
// the loudness of each ten-second segment, the highlights cut from the rolling buffer, and the
// pictures for the stream-map dialog. Every event goes out as one JSON line on standard output.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "platform/process.hpp"
#include "worker/common/tool_runner.hpp"
#include "worker/live/stream_buffer.hpp"

namespace tarvoni::worker {

struct ManagerSettings {
  std::filesystem::path temp_dir;
  std::string output_root;
  std::string ffmpeg = "ffmpeg";
  std::string ffprobe = "ffprobe";
};

// The manager's event lines, written whole from any thread.
class ManagerEvents {
 public:
  void emit(const Json& event) {
    std::lock_guard lock(mutex_);
    const std::string line = event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }

 private:
  std::mutex mutex_;
};

struct Stream {
  std::string id, url, mode, layout;
  int clip_length = 60;
  int buffer_minutes = 5;
  std::atomic<bool> stopping{false};
  // Stopped because the manager ends: the stream is not removed, the manager's end stops it.
  std::atomic<bool> manager_ending{false};
  std::atomic<bool> paused{false};
  std::atomic<bool> live{false};
  std::atomic<bool> preview_wanted{false};
  // Started with the layout "stream_map" and no map yet: no highlight until the user draws one.
  std::atomic<bool> map_pending{false};  // a picture for the stream-map dialog was asked for
  std::shared_ptr<StreamBuffer> buffer = std::make_shared<StreamBuffer>();
  ToolRunner metadata_runner;  // yt-dlp's metadata read, ended with the stream
  std::mutex jobs_mutex;
  std::vector<platform::JobHandle> jobs;  // the reader and the segmenter; closing ends them
  // Known once read (guarded by jobs_mutex).
  std::string title, channel;
  int width = 0, height = 0;
  bool has_audio = true;

  void end_tools() {
    metadata_runner.cancel();
    std::lock_guard lock(jobs_mutex);
    for (auto& job : jobs) job.close();
  }
};

// Watches `stream` until its source ends or it is stopped; its last event is "stream_removed"
// (stopped, unless the manager is ending: then none, and the host's "manager_stopped" says it) or
// "stream_inactive": status "finished", or "failed" with yt-dlp's words as its error
// when the stream never delivered anything to watch. `tiktok_session` answers the signed-in session's cookies (null
// when there is none) when a TikTok stream starts.
void watch_stream(Stream& stream, const ManagerSettings& settings, ManagerEvents& events,
                  const std::function<Json()>& tiktok_session);

}  // namespace tarvoni::worker
