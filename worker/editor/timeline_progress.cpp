/*
 * Keeps the latest state of each piece under one mutex and writes the whole document out on every
 * accepted update.
 */
#include "worker/editor/timeline_progress.hpp"

#include "core/base64.hpp"
#include "platform/atomic_file.hpp"

namespace tarvoni::worker {

void ProgressFile::peaks(const std::string& peaks, bool final) {
  std::lock_guard lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  // Peaks dropped here are not stored either, so only a `final` call is sure to get the last ones
  // written.
  if (!final && peaks_written_ && now - last_peaks_ < std::chrono::milliseconds(500)) return;
  peaks_ = base64_encode(peaks);
  peaks_written_ = true;
  last_peaks_ = now;
  write();
}

// Callers already hold `mutex_`; locking it again here would deadlock.
void ProgressFile::write() {
  Json document{{"complete", complete_}, {"frames", frames_}};
  if (!keyframes_.is_null()) {
    document["keyframes"] = keyframes_;
    document["keyframes_window"] = keyframes_window_;
  }
  if (!playback_path_.is_null()) document["playback_path"] = playback_path_;
  if (peaks_written_) {
    document["waveform_peaks"] = peaks_;
    document["waveform_peaks_rate"] = kTimelinePeaksPerSecond;
  }
  (void)platform::write_file_atomic(file_, to_compact_json(document));
}

}  // namespace tarvoni::worker
