#include "worker/editor/timeline_assets.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <future>
#include <mutex>
#include <optional>
#include <sstream>
#include <string_view>
#include <thread>

#include "platform/atomic_file.hpp"
#include "worker/common/time_text.hpp"
#include "worker/common/tool_runner.hpp"
#include "worker/editor/timeline_playback.hpp"
#include "worker/editor/timeline_progress.hpp"
#include "worker/editor/timeline_sound.hpp"
#include "worker/media/container_duration.hpp"

namespace tarvoni::worker {

namespace fs = std::filesystem;

namespace {

constexpr int kFilmstripFrames = 12;

// The one run over a long source's key frames decodes every key frame (an hour at one every 10 s:
// 360 pictures, most of its processor time) on this many threads: on a busy machine the job's
// tools share what its session gets, and the run is otherwise the last of them to end.
constexpr int kKeyFrameRunThreads = 2;

// Key frames from the container's packet flags: nothing is decoded, so a long source costs one
// read of its index and packets. An infinite `to` reads to the source's end (a window whose end
// is not known before the probe; the caller keeps the times inside it).
std::vector<double> keyframe_times(ToolRunner& runner, const std::string& ffprobe, const std::string& source,
                                   double from, double to, Json& error) {
  std::vector<double> times;
  auto run = runner.run({ffprobe, "-v", "error", "-select_streams", "v:0", "-read_intervals",
                         display_to_string(from) + "%" + (std::isfinite(to) ? display_to_string(to) : std::string()),
                         "-show_entries", "packet=pts_time,flags", "-of", "csv=p=0", source});
  if (!run || !run->status.success()) {
    error = "Keyframe video tidak dapat dibaca.";
    return times;
  }
  std::istringstream lines(run->stdout_text);
  for (std::string line; std::getline(lines, line);) {
    const auto comma = line.find(',');
    if (comma == std::string::npos || line.find('K', comma) == std::string::npos) continue;
    auto value = parse_json(line.substr(0, comma));
    if (value && value->is_number()) {
      const double time = value->get<double>();
      if (time >= from && time <= to) times.push_back(time);
    }
  }
  return times;
}

// The tools of the assets run side by side within one budget: the filmstrip's tiles (what the
// editor shows first) on their own workers, the key frames on one more (which turns to tiles once
// they are read), and the sound's stretches on the rest. At most six ffmpeg or ffprobe runs at
// once, and three quarters of the processors.
int tool_budget() {
  const int processors = static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
  return std::clamp(processors * 3 / 4, 3, 6);
}
// The tools that the editor waits for least (the key frames' read and the sound's stretches) start
// once the first tile is shown, or after this long at the most: until then the tile run has the
// processor time this job gets on a busy machine (the scheduler shares the processors between
// sessions, so a job's tools share what its session gets). Lowering their priority instead does
// that too, but keeps them slow after the first tile, since a priority once lowered cannot be
// raised again.
constexpr std::chrono::milliseconds kMostWaitForFirstTile{2000};

// Every tile is a tool run of its own (ffmpeg's start alone is about half a second of processor
// time), so the tiles together take more than the sound: they get the larger share.
int tile_workers() { return std::max(1, tool_budget() / 2); }

// The end of the JPEG picture at the start of `data` (just past its end marker), or npos while it
// is not whole. The marker segments are stepped over by their lengths, so that only the end
// marker after the picture's data counts (inside the data, a 0xFF byte is followed by 0 or a
// restart marker).
std::size_t jpeg_end(std::string_view data) {
  if (data.size() < 4 || static_cast<unsigned char>(data[0]) != 0xFF || static_cast<unsigned char>(data[1]) != 0xD8)
    return std::string_view::npos;
  std::size_t at = 2;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(data[i]); };
  bool in_scan = false;
  while (at + 1 < data.size()) {
    if (byte(at) != 0xFF) {
      if (!in_scan) return std::string_view::npos;  // not a JPEG picture after all
      ++at;
      continue;
    }
    const unsigned char marker = byte(at + 1);
    if (marker == 0xD9) return at + 2;
    if (in_scan && (marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0xFF)) {
      at += marker == 0xFF ? 1 : 2;
      continue;
    }
    if (at + 3 >= data.size()) return std::string_view::npos;
    const std::size_t length = (static_cast<std::size_t>(byte(at + 2)) << 8) | byte(at + 3);
    at += 2 + length;
    in_scan = marker == 0xDA;  // the picture's data follows the scan header
  }
  return std::string_view::npos;
}

// The filmstrip. A window of a minute or more a tile is made in one run over its key frames only:
// the first key frame at or after each tile's middle, picked by a select filter (every tool run
// costs ffmpeg's start, about half a second of processor time, and an opening of the source; one
// run pays them once). Otherwise, and for any tile the one run did not give (key frames far apart), one
// short ffmpeg run per tile, each seeked straight to its tile's time; these tiles are taken in
// order by whichever worker is free, so the first tile is the first one started. Each run writes
// its JPEG pictures to standard output; each picture is saved and the progress file rewritten as
// it arrives, so the timeline fills while the rest is made.
class Filmstrip {
 public:
  Filmstrip(const std::string& ffmpeg, const std::string& source, double from, double to, const fs::path& folder,
            ProgressFile& progress)
      : ffmpeg_(ffmpeg),
        source_(source),
        from_(from),
        to_(to),
        step_((to - from) / kFilmstripFrames),
        folder_(folder),
        progress_(progress) {
    for (int i = 0; i < kFilmstripFrames; ++i) frames_.push_back(nullptr);
    progress_.tiles(frames_, false);
  }

  // Tiles of a minute or more: one run makes them all, on one worker.
  bool one_run() const { return step_ >= 60; }

  // Until the first tile is saved or a worker has no tile left to start, at most `most`.
  void wait_first_tile(std::chrono::milliseconds most) const { (void)first_shown_.wait_for(most); }

  // Makes tiles until none is left to start.
  void make_tiles() {
    ToolRunner runner;
    if (one_run()) key_frame_run(runner);
    // A tile of a minute or more that the one run missed takes the key frame before its time: it
    // still lies inside the tile, and only that one frame is decoded, however long the source.
    for (int tile = next_++; tile < kFilmstripFrames; tile = next_++) {
      if (made(tile)) continue;
      std::vector<std::string> argv{ffmpeg_, "-hide_banner", "-nostdin", "-v", "error", "-threads", "1"};
      if (one_run()) argv.insert(argv.end(), {"-skip_frame", "nokey", "-noaccurate_seek"});
      argv.insert(argv.end(), {"-ss", display_to_string(round_ms(from_ + step_ * (tile + 0.5))), "-i", source_, "-map",
                               "0:v:0", "-frames:v", "1", "-vf", "scale=160:-2,setsar=1", "-c:v", "mjpeg", "-q:v", "5",
                               "-f", "image2pipe", "pipe:1"});
      std::string picture;
      auto run = runner.run_raw(argv, [&](std::string_view bytes) { picture.append(bytes); });
      if (!run || !run->status.success() || jpeg_end(picture) != picture.size()) continue;
      save(tile, picture);
    }
    show_first();
  }

  // Once every worker is done.
  void finish(Json& fields) {
    progress_.tiles(frames_, true);
    const bool all_saved =
        std::all_of(frames_.begin(), frames_.end(), [](const Json& frame) { return frame.is_string(); });
    fields["filmstrip_path"] = nullptr;
    fields["filmstrip_frames"] = frames_;
    fields["filmstrip_error"] = all_saved ? Json(nullptr) : Json("Sebagian frame filmstrip gagal dibuat.");
  }

 private:
  // The one run over the key frames: its n-th picture is the n-th tile, handed on as soon as it is
  // made (not when ffmpeg's output buffer is full). The demuxer drops the other packets before
  // they are read (a quarter of the run's processor time on an hour's source); the decoder skips
  // them anyway, so the pictures are the same. A container that marks no key frames gives no
  // picture here, and its tiles come from the runs one by one.
  void key_frame_run(ToolRunner& runner) {
    std::vector<std::string> argv{
        ffmpeg_,       "-hide_banner", "-nostdin", "-v",   "error", "-threads", std::to_string(kKeyFrameRunThreads),
        "-skip_frame", "nokey",        "-discard", "nokey"};
    if (from_ > 0) argv.insert(argv.end(), {"-ss", display_to_string(round_ms(from_))});
    argv.insert(argv.end(), {"-i", source_, "-t", display_to_string(round_ms(to_ - from_))});
    // Times count from the window's start; st/ld keep the number of the next tile.
    const std::string pick = "select='if(gte(t," + display_to_string(round_ms(step_ / 2)) + "+" +
                             display_to_string(round_ms(step_)) + "*ld(0)),st(0,ld(0)+1))'";
    argv.insert(argv.end(), {"-map",
                             "0:v:0",
                             "-an",
                             "-sn",
                             "-dn",
                             "-vf",
                             pick + ",scale=160:-2,setsar=1",
                             "-fps_mode",
                             "passthrough",
                             "-frames:v",
                             std::to_string(kFilmstripFrames),
                             "-c:v",
                             "mjpeg",
                             "-q:v",
                             "5",
                             "-f",
                             "image2pipe",
                             "-flush_packets",
                             "1",
                             "pipe:1"});
    std::string pending;
    int tile = 0;
    (void)runner.run_raw(argv, [&](std::string_view bytes) {
      pending.append(bytes);
      for (std::size_t end = jpeg_end(pending); end != std::string_view::npos && tile < kFilmstripFrames;
           end = jpeg_end(pending)) {
        save(tile++, pending.substr(0, end));
        pending.erase(0, end);
      }
    });
  }

  bool made(int tile) {
    std::lock_guard lock(mutex_);
    return frames_[tile].is_string();
  }

  void save(int tile, std::string_view picture) {
    const fs::path frame = folder_ / ("filmstrip-" + std::to_string(tile) + ".jpg");
    if (!platform::write_file_atomic(frame, picture)) return;
    std::lock_guard lock(mutex_);
    frames_[tile] = frame.string();
    progress_.tiles(frames_, false);
    show_first_locked();
  }

  void show_first() {
    std::lock_guard lock(mutex_);
    show_first_locked();
  }
  void show_first_locked() {
    if (first_shown_set_) return;
    first_shown_set_ = true;
    first_shown_promise_.set_value();
  }

  const std::string& ffmpeg_;
  const std::string& source_;
  const double from_;
  const double to_;
  const double step_;
  const fs::path folder_;
  ProgressFile& progress_;
  std::mutex mutex_;
  Json frames_ = Json::array();
  std::atomic<int> next_{0};
  std::promise<void> first_shown_promise_;
  const std::shared_future<void> first_shown_ = first_shown_promise_.get_future().share();
  bool first_shown_set_ = false;  // guarded by mutex_
};

struct Tools {
  std::string ffprobe;
  std::string ffmpeg;
};

}  // namespace

Result<Json> asset_fields(const EditArguments& args, const std::string& source, double from, double to,
                          const fs::path& folder, MediaInfo* probed) {
  Json fields{{"keyframes", Json::array()},
              {"keyframes_error", nullptr},
              {"keyframes_window", nullptr},
              {"filmstrip_path", nullptr},
              {"filmstrip_frames", Json::array()},
              {"filmstrip_error", nullptr},
              {"playback_path", nullptr},
              {"waveform_path", nullptr},
              {"waveform_available", false},
              {"waveform_error", nullptr},
              {"waveform_peaks", ""},
              {"waveform_peaks_rate", kTimelinePeaksPerSecond}};
  if (args.has("--skip-edit-assets")) {
    if (!probed) return fields;
    ToolRunner runner;
    *probed = TRY(probe_media(runner, TRY(resolve_tool(args.value("--ffprobe"), "ffprobe", "ffmpeg")), source));
    return fields;
  }
  const std::string ffprobe = TRY(resolve_tool(args.value("--ffprobe"), "ffprobe", "ffmpeg"));
  const std::string ffmpeg = TRY(resolve_tool(args.value("--ffmpeg"), "ffmpeg", "ffmpeg"));
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return fail("Folder cache editor tidak dapat dibuat: " + error.message());
  // Everything starts as soon as what it needs is known, within the tools' budget: the probe; the
  // tiles once their window is known (the editor's timeline shows tiles first; a window to the
  // source's end is known from the container's header where it states the length, else from the
  // probe); the key frames (the trim's snapping; a window to the source's end is read to the end)
  // beside the probe, or after the first tile where the tiles came first; once probed, the playback
  // copy of an AVI source (one short tool run that only copies) and, after the first tile, the
  // sound's stretches. Each piece enters the progress file as soon as it exists.
  ProgressFile progress(folder / "filmstrip-progress.json");
  Result<MediaInfo> media = fail(std::string("not probed"));
  std::optional<Filmstrip> tiles;
  int tile_threads = 0;
  Json sound = Json::object();
  std::jthread audio;
  std::jthread playback;
  std::optional<fs::path> playback_file;
  {
    std::vector<std::jthread> workers;
    auto start_tiles = [&](double end) {
      tiles.emplace(ffmpeg, source, from, end, folder, progress);
      tile_threads = tiles->one_run() ? 1 : tile_workers();
      for (int i = 0; i < tile_threads; ++i) workers.emplace_back([&] { tiles->make_tiles(); });
    };
    if (std::isfinite(to)) {
      start_tiles(to);
    } else if (const auto stated = container_duration(source)) {
      // The length the container's header states (what the probe reports for it): the tiles start
      // at once rather than after ffprobe's start and answer.
      start_tiles(*stated);
    }
    // The key frames' window ends at the source's end when `to` does not say: known once probed.
    // Their worker then makes tiles too, when the tiles are made one by one (the one run over the
    // key frames is not shared).
    std::promise<double> window_end;
    const bool tiles_first = tiles.has_value();
    std::jthread keyframes([&, tiles_first, end = window_end.get_future()]() mutable {
      if (tiles_first) tiles->wait_first_tile(kMostWaitForFirstTile);
      ToolRunner runner;
      Json keyframes_error = nullptr;
      const std::vector<double> times = keyframe_times(runner, ffprobe, source, from, to, keyframes_error);
      const double last = end.get();
      if (!std::isfinite(last)) return;  // the probe failed: the whole answer does
      Json inside = Json::array();
      for (const double time : times)
        if (time <= last) inside.push_back(round_ms(time));
      fields["keyframes"] = inside;
      fields["keyframes_error"] = keyframes_error;
      fields["keyframes_window"] = {round_ms(from), round_ms(last)};
      if (keyframes_error.is_null()) progress.keyframes(fields["keyframes"], fields["keyframes_window"]);
      if (!tiles->one_run()) tiles->make_tiles();
    });
    {
      ToolRunner runner;
      media = probe_media(runner, ffprobe, source);
    }
    if (media && !tiles) start_tiles(media->duration);
    window_end.set_value(!media ? INFINITY : std::isfinite(to) ? to : media->duration);
    const bool copies = media && wants_playback_copy(*media);
    if (copies)
      playback = std::jthread([&] {
        playback_file = playback_copy(ffmpeg, source, *media, folder);
        if (playback_file) progress.playback(playback_file->string());
      });
    if (media)
      audio = std::jthread([&, copies] {
        // The key frames' worker, the tiles' workers and the playback copy use their share of the budget.
        const int tools_left = tool_budget() - tile_threads - 1 - (copies ? 1 : 0);
        if (tiles) tiles->wait_first_tile(kMostWaitForFirstTile);
        waveform(ffmpeg, source, media->has_audio, media->duration, media->audio_sample_rate, tools_left, folder,
                 progress, sound);
      });
  }
  // The filmstrip is whole once its workers are done, while the sound may still be decoded.
  if (tiles) tiles->finish(fields);
  if (playback.joinable()) playback.join();
  if (playback_file) fields["playback_path"] = playback_file->string();
  if (audio.joinable()) audio.join();
  if (!media) return fail(media.error());
  if (probed) *probed = *media;
  fields.update(sound);
  return fields;
}

}  // namespace tarvoni::worker
