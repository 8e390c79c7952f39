#include "worker/media/loudness_parts.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <string_view>

namespace tarvoni::worker {

namespace {

constexpr std::size_t kFrameBytes = kLoudnessFrameSamples * sizeof(float);
constexpr std::size_t kFramesASecond = 10;
constexpr double kSecondsAPart = 60;
constexpr std::size_t kMostParts = 5;
constexpr double kPartsFrom = 120;
// Each part this share of the one before it.
constexpr double kPartShrinks = 0.6;
constexpr auto kPoll = std::chrono::milliseconds(100);
constexpr std::string_view kFrameLine = "frame:";
// What a decoding started ahead of its measure holds for it at most (2 minutes of 16 kHz samples).
constexpr std::size_t kHeldAtMost = std::size_t{120} * kLoudnessSampleRate * sizeof(float);

// Bytes handed from the decoding run to one part's run, in order; pop() waits for the next ones.
class ByteFeed {
 public:
  void push(std::string_view bytes) {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return;
      chunks_.emplace_back(bytes);
    }
    ready_.notify_one();
  }
  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_one();
  }
  // The next bytes; nothing once closed and all taken.
  std::optional<std::string> pop() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return closed_ || !chunks_.empty(); });
    if (chunks_.empty()) return std::nullopt;
    std::string bytes = std::move(chunks_.front());
    chunks_.pop_front();
    return bytes;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::string> chunks_;
  bool closed_ = false;
};

// One part's run: the samples it reads (its lead-in's and its own), its runner, and the lines
// printed for each of its own frames.
struct PartRun {
  LoudnessPart part;
  std::size_t from_frame = 0;  // the lead-in's first
  std::size_t from_byte = 0;
  std::size_t to_byte = SIZE_MAX;
  ToolRunner runner;
  ByteFeed feed;
  std::vector<std::vector<std::string>> frames;
  std::atomic<std::size_t> frames_kept{0};
  bool in_order = true;
  std::future<Result<ToolRun>> done;
};

// The frame number of an ametadata "frame:N ..." line.
std::optional<std::size_t> frame_number(std::string_view line) {
  if (!line.starts_with(kFrameLine)) return std::nullopt;
  std::size_t at = kFrameLine.size();
  while (at < line.size() && line[at] == ' ') ++at;
  const std::size_t digits = at;
  std::size_t number = 0;
  for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at)
    number = number * 10 + static_cast<std::size_t>(line[at] - '0');
  if (at == digits) return std::nullopt;
  return number;
}

// Cuts the 16 kHz samples of standard input into frames and prints their measures.
std::vector<std::string> part_command(const std::string& ffmpeg) {
  return {ffmpeg,
          "-hide_banner",
          "-nostdin",
          "-v",
          "error",
          "-f",
          "f32le",
          "-ar",
          std::to_string(kLoudnessSampleRate),
          "-ac",
          "1",
          "-i",
          "-",
          "-af",
          loudness_framing() + "," + loudness_measuring("-"),
          "-f",
          "null",
          "-"};
}

// Decodes and resamples the whole sound into frames, prints each frame's time to standard error
// as the one run does (ametadata prints frames that carry a key) and writes the samples to
// standard output, their own times counted from the samples so the raw muxer takes them all.
std::vector<std::string> decoding_command(const std::string& ffmpeg, const std::string& path) {
  return {ffmpeg,
          "-hide_banner",
          "-nostdin",
          "-v",
          "error",
          "-i",
          path,
          "-map",
          "0:a:0",
          "-vn",
          "-sn",
          "-dn",
          "-af",
          loudness_resampling() + "," + loudness_framing() +
              ",ametadata=mode=add:key=frame:value=1,ametadata=mode=print:file=/dev/stderr,asetpts=N/SR/TB",
          "-f",
          "f32le",
          "-"};
}

void start_part(PartRun& run, const std::vector<std::string>& command) {
  run.done = std::async(std::launch::async, [&run, command] {
    const std::size_t first = run.part.first_frame;
    const std::size_t end = run.part.frames > 0 ? first + run.part.frames : SIZE_MAX;
    bool keeping = false;
    return run.runner.run_with_input(
        command,
        [&run](platform::WritePipe& input) {
          while (auto bytes = run.feed.pop())
            if (!input.write_all(*bytes)) return;
        },
        [&run, first, end, &keeping](std::string_view line) {
          if (const auto number = frame_number(line)) {
            const std::size_t frame = run.from_frame + *number;
            keeping = frame >= first && frame < end;
            if (keeping) {
              if (frame - first != run.frames.size()) run.in_order = false;
              run.frames.emplace_back();
              run.frames_kept.store(run.frames.size());
            }
          } else if (keeping) {
            run.frames.back().emplace_back(line);
          }
        });
  });
}

}  // namespace

SoundDecoding::SoundDecoding(const std::string& ffmpeg, const std::string& path) : path_(path) {
  run_ = std::async(std::launch::async, [this, command = decoding_command(ffmpeg, path)] {
    return runner_.run_raw(
        command, [this](std::string_view bytes) { keep_or_hand_on(bytes); },
        [this](std::string_view line) {
          const std::lock_guard lock(mutex_);
          if (on_line_)
            on_line_(line);
          else
            kept_lines_.emplace_back(line);
        });
  });
}

SoundDecoding::~SoundDecoding() {
  if (!run_.valid()) return;
  cancel();
  run_.wait();
}

void SoundDecoding::keep_or_hand_on(std::string_view bytes) {
  std::unique_lock lock(mutex_);
  // What the run writes before its measure starts is held to a bound: past it, the run waits.
  taken_or_cancelled_.wait(lock, [&] { return on_bytes_ || cancelled_ || kept_bytes_.size() < kHeldAtMost; });
  if (on_bytes_)
    on_bytes_(bytes);
  else if (!cancelled_)
    kept_bytes_.append(bytes);
}

Result<ToolRun> SoundDecoding::take(const std::function<void(std::string_view)>& on_bytes, const LineHandler& on_line) {
  {
    const std::lock_guard lock(mutex_);
    if (!kept_bytes_.empty()) on_bytes(kept_bytes_);
    for (const std::string& line : kept_lines_) on_line(line);
    kept_bytes_.clear();
    kept_lines_.clear();
    on_bytes_ = on_bytes;
    on_line_ = on_line;
  }
  taken_or_cancelled_.notify_all();
  return run_.get();
}

void SoundDecoding::cancel() {
  {
    const std::lock_guard lock(mutex_);
    cancelled_ = true;
  }
  taken_or_cancelled_.notify_all();
  runner_.cancel();
}

std::vector<LoudnessPart> loudness_parts(double source_seconds, unsigned cores) {
  if (!(source_seconds >= kPartsFrom) || cores < 3) return {};
  const auto count =
      std::min<std::size_t>({cores - 1, kMostParts, static_cast<std::size_t>(source_seconds / kSecondsAPart)});
  const auto frames = static_cast<std::size_t>(std::ceil(source_seconds * kFramesASecond));
  // A part gets its samples as the decoding reaches them and measures them more slowly than they
  // come, so it ends a while after its last sample: each part is shorter than the one before it,
  // the last one ending soon after the decoding.
  std::vector<double> shares(count);
  double share = 1;
  for (double& each : shares) {
    each = share;
    share *= kPartShrinks;
  }
  const double total = std::accumulate(shares.begin(), shares.end(), 0.0);
  std::vector<LoudnessPart> parts;
  double reached = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t first = parts.empty() ? 0 : parts.back().first_frame + parts.back().frames;
    reached += shares[i] / total * static_cast<double>(frames);
    const auto end = static_cast<std::size_t>(std::llround(reached));
    parts.push_back({first, end - first});
  }
  parts.back().frames = 0;
  return parts;
}

Result<LoudnessTrack> measure_loudness_in_parts(ToolRunner& job, const std::string& ffmpeg, const std::string& path,
                                                const std::vector<LoudnessPart>& given,
                                                const std::function<void(double)>& on_time, SoundDecoding* started) {
  if (started && started->path() != path) started = nullptr;
  if (given.size() < 2 && !started) return measure_loudness(job, ffmpeg, path, on_time);
  // A decoding already under way is measured in one part when no more are worth it.
  const std::vector<LoudnessPart> parts = given.empty() ? std::vector<LoudnessPart>{{0, 0}} : given;
  std::vector<std::unique_ptr<PartRun>> runs;
  for (const LoudnessPart& part : parts) {
    auto run = std::make_unique<PartRun>();
    run->part = part;
    run->from_frame = part.first_frame - std::min(kPartLeadFrames, part.first_frame);
    run->from_byte = run->from_frame * kFrameBytes;
    if (part.frames > 0) run->to_byte = (part.first_frame + part.frames) * kFrameBytes;
    runs.push_back(std::move(run));
  }
  // Every part's run starts with the decoding, and waits for its samples: ffmpeg's own start
  // (about a tenth of a second) is then behind each part before its first bytes come, not on the
  // way of the last part, which ends the measure.
  const std::vector<std::string> command = part_command(ffmpeg);
  for (auto& run : runs) start_part(*run, command);

  // The decoding run on the job's runner: its samples go to the parts whose stretch they fall in.
  std::vector<std::string> frame_lines;
  std::string errors;
  std::size_t received = 0;
  auto decoding = std::async(std::launch::async, [&] {
    const auto to_parts = [&](std::string_view bytes) {
      const std::size_t at = received;
      received += bytes.size();
      for (auto& run : runs) {
        if (received <= run->from_byte || at >= run->to_byte) continue;
        const std::size_t from = std::max(run->from_byte, at);
        run->feed.push(bytes.substr(from - at, std::min(run->to_byte, received) - from));
        if (received >= run->to_byte) run->feed.close();
      }
    };
    const auto to_lines = [&](std::string_view line) {
      if (line.starts_with(kFrameLine))
        frame_lines.emplace_back(line);
      else if (line != "frame=1")
        keep_tail(errors, line);
    };
    return started ? started->take(to_parts, to_lines)
                   : job.run_raw(decoding_command(ffmpeg, path), to_parts, to_lines);
  });

  // Waits for the decoding run, then for the parts, cancelling them all with the job, and reports
  // the seconds measured.
  auto report = [&] {
    if (job.cancelled()) {
      if (started) started->cancel();
      for (auto& run : runs) {
        run->runner.cancel();
        run->feed.close();
      }
    }
    if (!on_time) return;
    std::size_t kept = 0;
    for (const auto& run : runs) kept += run->frames_kept.load();
    on_time(static_cast<double>(kept) / kFramesASecond);
  };
  while (decoding.wait_for(kPoll) != std::future_status::ready) report();
  Result<ToolRun> decoded = decoding.get();
  for (auto& run : runs) run->feed.close();
  for (auto& run : runs) {
    while (run->done.wait_for(kPoll) != std::future_status::ready) report();
  }
  report();

  if (!decoded) return fail(decoded.error());
  if (!decoded->status.success()) return fail(std::string(kLoudnessFailed) + error_tail_suffix(errors) + ".");
  for (auto& run : runs) {
    Result<ToolRun> result = run->done.get();
    if (!result) return fail(result.error());
    if (!result->status.success())
      return fail(std::string(kLoudnessFailed) + error_tail_suffix(result->stderr_tail) + ".");
  }

  // Every frame the decoding run printed, measured by the part it falls in: the lines of one run.
  // A part that measured other frames (none seen on real sources) leaves it to one whole run.
  const std::size_t printed = frame_lines.size();
  for (const auto& run : runs) {
    const std::size_t first = std::min(run->part.first_frame, printed);
    const std::size_t end = run->part.frames > 0 ? std::min(first + run->part.frames, printed) : printed;
    if (!run->in_order || run->frames.size() != end - first) return measure_loudness(job, ffmpeg, path, on_time);
  }
  LoudnessTrack track;
  LoudnessParser parser(track.frame_seconds);
  std::size_t frame = 0;
  for (const auto& run : runs)
    for (const auto& lines : run->frames) {
      parser.feed(frame_lines[frame++]);
      for (const std::string& line : lines) parser.feed(line);
    }
  track.levels = parser.levels();
  track.sounds = parser.sounds();
  return track;
}

}  // namespace tarvoni::worker
