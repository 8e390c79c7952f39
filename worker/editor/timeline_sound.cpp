#include "worker/editor/timeline_sound.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "core/base64.hpp"
#include "worker/common/picture_file.hpp"
#include "worker/common/time_text.hpp"
#include "worker/common/tool_runner.hpp"

namespace tarvoni::worker {

namespace fs = std::filesystem;

namespace {

// The waveform picture drawn from the peaks: one column per slice of time, as tall as its
// loudest peak, centred on the middle line.
bool draw_waveform(const std::string& peaks, const fs::path& picture) {
  constexpr int kWidth = 1600;
  constexpr int kHeight = 120;
  cv::Mat image(kHeight, kWidth, CV_8UC4, cv::Scalar(0, 0, 0, 0));
  if (!peaks.empty()) {
    const double per_column = static_cast<double>(peaks.size()) / kWidth;
    for (int x = 0; x < kWidth; ++x) {
      const auto first = static_cast<std::size_t>(x * per_column);
      const auto last = std::max(first + 1, static_cast<std::size_t>((x + 1) * per_column));
      int loudest = 0;
      for (std::size_t i = first; i < last && i < peaks.size(); ++i)
        loudest = std::max(loudest, static_cast<int>(static_cast<std::uint8_t>(peaks[i])));
      const int half = std::max(1, loudest * (kHeight / 2) / 255);
      cv::line(image, {x, kHeight / 2 - half}, {x, kHeight / 2 + half - 1}, cv::Scalar(0xff, 0xd9, 0x57, 0xff));
    }
  }
  return write_png(picture, image);
}

// How many stretches of a source's sound are decoded side by side: one per five minutes, at most
// four and at most the tools left.
int sound_stretches(double duration, int tools_left) {
  return std::clamp(static_cast<int>(duration / 300), 1, std::max(1, std::min(4, tools_left)));
}

// One decode of the sound gives both the peaks and the picture. A long sound is decoded as a few
// stretches side by side, each seeked to its start (exact for sound), each filling its own part of
// the peaks; the progress file gets the peaks while they come.
}  // namespace

void waveform(const std::string& ffmpeg, const std::string& source, bool has_audio, double duration, int sample_rate,
              int tools_left, const fs::path& folder, ProgressFile& progress, Json& fields) {
  fields["waveform_path"] = nullptr;
  fields["waveform_available"] = false;
  fields["waveform_error"] = nullptr;
  fields["waveform_peaks"] = "";
  fields["waveform_peaks_rate"] = kTimelinePeaksPerSecond;
  if (!has_audio) {
    fields["waveform_error"] = "Video ini tidak punya suara.";
    return;
  }
  // 16-bit mono samples, one peak (0..255) per 1/kTimelinePeaksPerSecond s. At the sound's own rate
  // ffmpeg only decodes and mixes: resampling an hour's sound to 8 kHz costs a third more processor
  // time than decoding it, while reading five times the samples here costs little.
  const int rate = sample_rate > 0 && sample_rate % kTimelinePeaksPerSecond == 0 ? sample_rate : 8000;
  const int per_peak = rate / kTimelinePeaksPerSecond;
  const int stretches = sound_stretches(duration, tools_left);
  // Stretches start on a peak's edge: a whole number of peaks each, the last one to the end.
  const auto total = static_cast<std::size_t>(std::max(0.0, std::ceil(duration * kTimelinePeaksPerSecond)));
  const std::size_t per_stretch = (total + stretches - 1) / stretches;
  std::mutex mutex;
  std::string peaks(total, '\0');
  std::size_t length = 0;  // the end of what the last stretch decoded: the sound's real length
  std::vector<bool> succeeded(stretches, false);
  auto decode = [&](int stretch) {
    const std::size_t first = per_stretch * stretch;
    std::vector<std::string> argv{ffmpeg, "-hide_banner", "-nostdin", "-v", "error"};
    if (stretch > 0)
      argv.insert(argv.end(), {"-ss", display_to_string(static_cast<double>(first) / kTimelinePeaksPerSecond)});
    if (stretch + 1 < stretches)
      argv.insert(argv.end(), {"-t", display_to_string(static_cast<double>(per_stretch) / kTimelinePeaksPerSecond)});
    // Written in whole buffers, not one small packet at a time: an hour's sound is otherwise some
    // 150,000 writes, each waking this reader.
    argv.insert(argv.end(), {"-i", source, "-vn", "-ac", "1", "-ar", std::to_string(rate), "-flush_packets", "0", "-f",
                             "s16le", "pipe:1"});
    std::size_t next = first;
    int count = 0;
    int loudest = 0;
    std::string carry;
    std::string made;
    ToolRunner runner;
    auto run = runner.run_raw(argv, [&](std::string_view bytes) {
      carry.append(bytes);
      std::size_t i = 0;
      for (; i + 1 < carry.size(); i += 2) {
        const auto sample = static_cast<std::int16_t>(static_cast<std::uint8_t>(carry[i]) |
                                                      (static_cast<std::uint8_t>(carry[i + 1]) << 8));
        loudest = std::max(loudest, std::abs(static_cast<int>(sample)));
        if (++count == per_peak) {
          made.push_back(static_cast<char>(std::min(255, loudest * 255 / 32767)));
          count = 0;
          loudest = 0;
        }
      }
      carry.erase(0, i);
      if (made.empty()) return;
      std::string snapshot;
      {
        std::lock_guard lock(mutex);
        if (next + made.size() > peaks.size()) peaks.resize(next + made.size(), '\0');
        peaks.replace(next, made.size(), made);
        next += made.size();
        if (stretch + 1 == stretches) length = next;
        snapshot = peaks;
      }
      made.clear();
      progress.peaks(snapshot, false);
    });
    std::lock_guard lock(mutex);
    succeeded[stretch] = run && run->status.success();
    if (stretch + 1 == stretches) length = next;
  };
  {
    std::vector<std::jthread> others;
    for (int stretch = 1; stretch < stretches; ++stretch) others.emplace_back(decode, stretch);
    decode(0);
  }
  if (!std::all_of(succeeded.begin(), succeeded.end(), [](bool ok) { return ok; })) {
    fields["waveform_error"] = "Waveform suara tidak dapat dibuat.";
    return;
  }
  peaks.resize(length);
  progress.peaks(peaks, true);
  fields["waveform_peaks"] = base64_encode(peaks);
  fields["waveform_available"] = true;
  const fs::path picture = folder / "waveform.png";
  if (draw_waveform(peaks, picture)) fields["waveform_path"] = picture.string();
}

}  // namespace tarvoni::worker
