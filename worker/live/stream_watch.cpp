#include "worker/live/stream_watch.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <fstream>
#include <optional>
#include <thread>

#include "core/utf8.hpp"
#include "worker/live/live_stream_tools.hpp"
#include "worker/media/loudness.hpp"
#include "worker/media/media_probe.hpp"

namespace tarvoni::worker {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr double kSegmentSeconds = 10;
// A second counts as a highlight when it is this much louder than the stream's usual level
// (its median) and not quieter than kLoudFloorDb.
constexpr double kLoudAboveUsualDb = 12;
constexpr double kLoudFloorDb = -35;
// A new picture for the stream-map dialog after this many seconds of stream.
constexpr double kPreviewEverySeconds = 30;
// A live clip runs 60 to 480 s: the hook queue asks the clip job for no less and no more, whatever
// clip length the stream was started with.
constexpr int kLiveClipShortest = 60;
constexpr int kLiveClipLongest = 480;

// The length of the stream's clips, as the clip job will be asked for them.
int live_clip_seconds(const Stream& stream) {
  return std::clamp(stream.clip_length, kLiveClipShortest, kLiveClipLongest);
}

using Segment = BufferedSegment;

class StreamWatcher {
 public:
  StreamWatcher(const ManagerSettings& settings, ManagerEvents& events, const std::function<Json()>& session)
      : settings_(settings), events_(events), session_(session) {}

  void watch(Stream& stream) {
    auto ytdlp = resolve_tool(std::nullopt, "yt-dlp", "yt-dlp");
    if (!ytdlp) {
      events_.emit({{"type", "stream_inactive"},
                    {"stream_id", stream.id},
                    {"status", "failed"},
                    {"error", ytdlp.error()},
                    {"message", ytdlp.error()}});
      return;
    }
    const fs::path folder = settings_.temp_dir / "streams" / stream.id;
    std::error_code error;
    fs::remove_all(folder, error);
    fs::create_directories(folder, error);
    fs::create_directories(settings_.temp_dir / "candidates", error);
    const fs::path list = folder / "segments.csv";

    // A TikTok stream is read with the signed-in session: its cookies go into a private folder
    // that the stream's end removes.
    std::optional<fs::path> cookies;
    const fs::path session_folder = settings_.temp_dir / "sessions" / stream.id;
    if (is_tiktok_address(stream.url)) {
      const Json session = session_();
      if (session.is_array() && !session.empty()) {
        auto written = write_private_cookie_file(session_folder, session);
        if (written)
          cookies = *written;
        else
          std::fprintf(stderr, "%s\n", written.error().c_str());
      }
    }
    struct SessionCleanup {
      fs::path folder;
      ~SessionCleanup() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
      }
    } session_cleanup{session_folder};

    std::vector<std::string> read_argv{*ytdlp, "--quiet", "--no-warnings", "--no-part", "-o", "-"};
    if (cookies) read_argv.insert(read_argv.end(), {"--cookies", cookies->string()});
    read_argv.push_back(stream.url);
    // The title and channel come beside the stream, so that reading them delays nothing.
    std::thread metadata([this, &stream, ytdlp = *ytdlp, cookies] {
      auto read = read_stream_metadata(stream.metadata_runner, ytdlp, stream.url, cookies);
      if (!read) {
        if (!stream.stopping) std::fprintf(stderr, "%s\n", read.error().c_str());
        return;
      }
      {
        std::lock_guard lock(stream.jobs_mutex);
        stream.title = read->title;
        stream.channel = read->channel;
      }
      Json update{{"type", "stream_update"}, {"stream_id", stream.id}};
      if (!read->title.empty()) update["title"] = read->title;
      if (!read->channel.empty()) update["channel"] = read->channel;
      if (update.size() > 2) events_.emit(update);
    });
    // Ended before the stream's last event, so that no update follows it.
    struct JoinMetadata {
      std::thread& thread;
      Stream& stream;
      void operator()() {
        stream.metadata_runner.cancel();
        if (thread.joinable()) thread.join();
      }
      ~JoinMetadata() { (*this)(); }
    } end_metadata{metadata, stream};

    // yt-dlp's complaints are kept (their end) to say why a stream could not be read, and still
    // reach the host's manager.log line by line.
    auto reader = start_tool(read_argv, platform::Stdio::Null, platform::Stdio::Pipe, platform::Stdio::Pipe);
    std::vector<std::string> segment_argv{settings_.ffmpeg, "-hide_banner", "-loglevel", "error", "-i",
                                          "pipe:0",         "-map",         "0",         "-c",    "copy"};
    const auto output = segment_output(list, folder);
    segment_argv.insert(segment_argv.end(), output.begin(), output.end());
    auto segmenter = start_tool(std::move(segment_argv), platform::Stdio::Pipe, platform::Stdio::Null);
    if (!reader || !segmenter) {
      const std::string message =
          "Livestream tidak dapat dibaca: " + (!reader ? reader.error() : segmenter.error()).message();
      if (reader) (void)reader->terminate();
      end_metadata();
      events_.emit({{"type", "stream_inactive"},
                    {"stream_id", stream.id},
                    {"status", "failed"},
                    {"error", message},
                    {"message", message}});
      return;
    }
    {
      std::lock_guard lock(stream.jobs_mutex);
      for (auto* process : {&*reader, &*segmenter})
        if (auto job = process->take_job_handle()) stream.jobs.push_back(std::move(*job));
    }
    if (stream.stopping) stream.end_tools();
    // The stream's bytes go from the reader to the segmenter.
    std::thread copier([from = reader->take_stdout(), to = segmenter->take_stdin()]() mutable {
      char buffer[64 * 1024];
      for (;;) {
        auto got = from->read(buffer, sizeof buffer);
        if (!got || *got == 0 || !to->write_all(std::string_view(buffer, *got))) break;
      }
      to->close();
    });
    std::string complaints;
    std::thread complaint_reader([from = reader->take_stderr(), &complaints]() mutable {
      platform::LineReader lines(*from);
      for (;;) {
        auto line = lines.next();
        if (!line || !*line) break;
        std::fprintf(stderr, "%s\n", (*line)->c_str());
        keep_tail(complaints, **line);
      }
    });

    detect(stream, folder, list, [&] {
      auto status = segmenter->try_wait();
      return !status || status->has_value();
    });
    stream.end_tools();
    copier.join();
    complaint_reader.join();
    const auto read_status = reader->wait();
    (void)segmenter->wait();
    fs::remove_all(folder, error);
    end_metadata();
    // The session's cookies are gone before the host hears that the stream ended.
    fs::remove_all(session_folder, error);
    if (stream.stopping) {
      if (!stream.manager_ending) events_.emit({{"type", "stream_removed"}, {"stream_id", stream.id}});
    } else if (!stream.live) {
      // Not one segment came of the reader's bytes: the address could not be read, and a stream
      // never watched has not finished.
      events_.emit({{"type", "stream_inactive"},
                    {"stream_id", stream.id},
                    {"status", "failed"},
                    {"message", "Livestream tidak dapat dibuka: tidak ada data siaran yang diterima."},
                    {"error", reader_complaint(complaints, read_status)}});
    } else {
      events_.emit({{"type", "stream_inactive"},
                    {"stream_id", stream.id},
                    {"status", "finished"},
                    {"message", "Livestream selesai."}});
    }
  }

  // yt-dlp's own words for a stream it never delivered (their last kStderrTailBytes), else its
  // exit status.
  static std::string reader_complaint(const std::string& complaints, const Result<platform::ExitStatus>& status) {
    std::string text = utf8_lossy(complaints);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.size() > kStderrTailBytes) {
      text.erase(0, text.size() - kStderrTailBytes);
      // Whole lines only, and never half a character.
      if (auto line = text.find('\n'); line != std::string::npos) text.erase(0, line + 1);
    }
    if (!text.empty()) return text;
    return "yt-dlp berhenti tanpa mengirim data siaran (" + (status ? status->text() : std::string(status.error())) +
           ").";
  }

  static Result<platform::Process> start_tool(std::vector<std::string> argv, platform::Stdio in, platform::Stdio out,
                                              platform::Stdio err = platform::Stdio::Inherit) {
    platform::ProcessOptions options;
    options.argv = std::move(argv);
    options.stdin_mode = in;
    options.stdout_mode = out;
    options.stderr_mode = err;  // inherited: into the host's manager.log
    options.kill_on_close = true;
    return platform::start_process(options);
  }

  // Follows the segment list until the segmenter has ended (or the stream is stopped): measures
  // each new segment, keeps the buffer to its length, and cuts the highlights it finds.
  void detect(Stream& stream, const fs::path& folder, const fs::path& list,
              const std::function<bool()>& segmenter_done) {
    ToolRunner runner;
    std::deque<Segment> segments;
    double last_preview = -kPreviewEverySeconds;
    std::vector<double> levels;  // dB per second of the stream
    std::size_t list_offset = 0, examined = 0;
    double buffered_end = 0, next_allowed = 0;
    std::optional<double> pending_peak;
    int highlights = 0;
    bool live_reported = false;

    // Detection, highlight cuts and the rolling buffer, after every segment measured.
    const auto advance = [&](bool done) {
      // Every second not yet looked at, unless paused (paused seconds are skipped).
      const auto whole = std::min(levels.size(), static_cast<std::size_t>(std::floor(buffered_end)));
      if (whole > examined) {
        if (!stream.paused && !stream.map_pending) {
          const double usual = median(levels, whole);
          for (std::size_t s = examined; s < whole && !pending_peak; ++s) {
            if (static_cast<double>(s) >= next_allowed &&
                levels[s] >= std::max(kLoudFloorDb, usual + kLoudAboveUsualDb))
              pending_peak = static_cast<double>(s);
          }
        }
        examined = whole;
      }
      if (pending_peak && !segments.empty()) {
        // The candidate carries two seconds more on each side than the clip, so that the clip
        // job can start and end the clip in a pause.
        const double length = live_clip_seconds(stream) + 4.0;
        const double start = std::max(segments.front().start, *pending_peak - length / 3);
        const double end = start + length;
        if (buffered_end >= end || done) {
          ++highlights;
          cut_highlight(stream, runner, segments, start, std::min(end, buffered_end), *pending_peak, levels,
                        highlights);
          next_allowed = end;
          examined = std::max(examined, static_cast<std::size_t>(end));
          pending_peak.reset();
        }
      }
      // The rolling buffer: segments older than the buffer's length go, unless a pending
      // highlight still needs them.
      const double keep_from = buffered_end - stream.buffer_minutes * 60.0;
      while (segments.size() > 1 && segments.front().end < keep_from &&
             (!pending_peak || segments.front().end < *pending_peak - live_clip_seconds(stream))) {
        stream.buffer->drop_oldest();
        segments.pop_front();
      }
    };

    for (;;) {
      const bool done = segmenter_done();  // read before the list, so its last lines are seen
      for (auto& segment : read_segment_list(list, folder, list_offset)) {
        if (stream.stopping) return;
        if (auto track = measure_loudness(runner, settings_.ffmpeg, segment.path.string(), {})) {
          const auto seconds = track->per_second();
          const auto first = static_cast<std::size_t>(std::floor(segment.start));
          if (levels.size() < first + seconds.size()) levels.resize(first + seconds.size(), kSilenceDb);
          std::copy(seconds.begin(), seconds.end(), levels.begin() + static_cast<std::ptrdiff_t>(first));
        } else {
          // Logged (the host keeps the manager's standard error); the segment counts as silent.
          std::fprintf(stderr, "%s: %s\n", segment.path.filename().c_str(), track.error().c_str());
        }
        if (levels.size() < static_cast<std::size_t>(std::floor(segment.end)))
          levels.resize(static_cast<std::size_t>(std::floor(segment.end)), kSilenceDb);
        buffered_end = std::max(buffered_end, segment.end);
        stream.buffer->push({segment.path, segment.start, segment.end});
        segments.push_back(std::move(segment));
        if (!live_reported) {
          live_reported = true;
          describe_media(stream, runner, segments.back().path);
          stream.live = true;
          events_.emit({{"type", "stream_update"},
                        {"stream_id", stream.id},
                        {"status", "live"},
                        {"activity", "Memantau livestream"}});
        }
        advance(false);
        if (stream.preview_wanted.exchange(false) || segments.back().end - last_preview >= kPreviewEverySeconds) {
          last_preview = segments.back().end;
          send_preview(stream, runner, segments.back().path);
        }
      }
      if (stream.preview_wanted.exchange(false) && !segments.empty())
        send_preview(stream, runner, segments.back().path);
      if (stream.stopping) return;
      advance(done);
      if (done) return;
      std::this_thread::sleep_for(200ms);
    }
  }

  // The stream's picture size and whether it has sound, from its first segment (for the Party
  // Clip's sources and render size).
  void describe_media(Stream& stream, ToolRunner& runner, const fs::path& segment) {
    auto media = probe_media(runner, settings_.ffprobe, segment.string());
    if (!media) return;
    std::lock_guard lock(stream.jobs_mutex);
    stream.width = media->width;
    stream.height = media->height;
    stream.has_audio = media->has_audio;
  }

  // A picture of the newest segment for the stream-map dialog.
  void send_preview(Stream& stream, ToolRunner& runner, const fs::path& segment) {
    auto picture = preview_picture(runner, settings_.ffmpeg, segment);
    if (!picture) {
      std::fprintf(stderr, "%s\n", picture.error().c_str());
      return;
    }
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    events_.emit({{"type", "stream_update"},
                  {"stream_id", stream.id},
                  {"live_preview", {{"image", *picture}, {"captured_at", std::floor(now)}}}});
  }

  static double median(const std::vector<double>& levels, std::size_t count) {
    std::vector<double> sorted(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(count));
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    return sorted[sorted.size() / 2];
  }

  void cut_highlight(Stream& stream, ToolRunner& runner, const std::deque<Segment>& segments, double start, double end,
                     double peak, const std::vector<double>& levels, int index) {
    const fs::path list = settings_.temp_dir / "streams" / stream.id / "cut.txt";
    double list_start = -1;
    {
      std::ofstream out(list, std::ios::binary | std::ios::trunc);
      for (const auto& segment : segments) {
        if (segment.end <= start || segment.start >= end) continue;
        if (list_start < 0) list_start = segment.start;
        out << concat_list_entry(segment.path);
      }
    }
    if (list_start < 0) return;
    const fs::path clip = settings_.temp_dir / "candidates" / (stream.id + "-" + std::to_string(index) + ".mkv");
    auto run = runner.run({settings_.ffmpeg,
                           "-hide_banner",
                           "-nostdin",
                           "-loglevel",
                           "error",
                           "-y",
                           "-f",
                           "concat",
                           "-safe",
                           "0",
                           "-i",
                           list.string(),
                           "-ss",
                           std::to_string(start - list_start),
                           "-t",
                           std::to_string(end - start),
                           "-c:v",
                           "libx264",
                           "-preset",
                           "veryfast",
                           "-crf",
                           "23",
                           "-c:a",
                           "aac",
                           "-movflags",
                           "+faststart",
                           clip.string()});
    if (!run || !run->status.success()) {
      events_.emit({{"type", "manager_error"},
                    {"action", "highlight"},
                    {"stream_id", stream.id},
                    {"message", "Highlight gagal dipotong" + (run ? error_tail_suffix(run->stderr_tail) : "") + "."}});
      return;
    }
    const auto second = static_cast<std::size_t>(peak);
    const double level = second < levels.size() ? levels[second] : kSilenceDb;
    Json candidate{{"type", "highlight_candidate"},
                   {"stream_id", stream.id},
                   {"candidate_id", stream.id + "-" + std::to_string(index)},
                   {"path", clip.string()},
                   {"url", stream.url},
                   {"mode", stream.mode},
                   {"highlight_index", index},
                   {"source_ts", peak},
                   {"duration", live_clip_seconds(stream)},
                   {"score", std::clamp((level + 60.0) / 60.0 * 100.0, 0.0, 100.0)},
                   {"timing", {{"peak", peak - start}}}};
    {
      // The hook queue names the clip's folder after the stream and keeps its channel.
      std::lock_guard lock(stream.jobs_mutex);
      if (!stream.title.empty()) candidate["stream_title"] = stream.title;
      if (!stream.channel.empty()) candidate["channel"] = stream.channel;
    }
    events_.emit(candidate);
    events_.emit({{"type", "stream_update"}, {"stream_id", stream.id}, {"highlights", index}});
  }

 private:
  const ManagerSettings& settings_;
  ManagerEvents& events_;
  const std::function<Json()>& session_;
};

}  // namespace

void watch_stream(Stream& stream, const ManagerSettings& settings, ManagerEvents& events,
                  const std::function<Json()>& tiktok_session) {
  StreamWatcher(settings, events, tiktok_session).watch(stream);
}

}  // namespace tarvoni::worker
