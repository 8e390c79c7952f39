#pragma once
// The progress file of an Edit Workspace timeline's assets, which the editor polls.
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>

#include "core/json.hpp"

namespace tarvoni::worker {

// Peaks of the sound's waveform per second of source.
inline constexpr int kTimelinePeaksPerSecond = 20;

// The progress file of the timeline assets ("filmstrip-progress.json"), rewritten whole and
// atomically whenever a piece is added: the filmstrip's tiles (null until made) and whether its run
// ended, then the key frames once read, the playback copy of the source once made, and the sound's
// peaks while they are decoded (a zero byte where the sound is not decoded yet). Pieces come from
// several threads.
class ProgressFile {
 public:
  explicit ProgressFile(std::filesystem::path file) : file_(std::move(file)) {}

  void tiles(const Json& frames, bool complete) {
    std::lock_guard lock(mutex_);
    frames_ = frames;
    complete_ = complete;
    write();
  }
  void keyframes(const Json& times, const Json& window) {
    std::lock_guard lock(mutex_);
    keyframes_ = times;
    keyframes_window_ = window;
    write();
  }
  void playback(const std::string& path) {
    std::lock_guard lock(mutex_);
    playback_path_ = path;
    write();
  }
  // The peaks so far; rewritten at most twice a second unless `final`.
  void peaks(const std::string& peaks, bool final);

 private:
  void write();

  const std::filesystem::path file_;
  std::mutex mutex_;
  Json frames_ = Json::array();
  bool complete_ = false;
  Json keyframes_ = nullptr;
  Json keyframes_window_ = nullptr;
  Json playback_path_ = nullptr;
  std::string peaks_;
  bool peaks_written_ = false;
  std::chrono::steady_clock::time_point last_peaks_;
};

}  // namespace tarvoni::worker
