// The Edit Workspace's context of a clip or a source video, and its timeline assets: video
// keyframe times (ffprobe), a filmstrip of frames with its progress file (one ffmpeg run), and
// the sound's waveform (peaks and a picture, from one decode), kept in
// <edit cache root>/<edit cache id>.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "core/base64.hpp"
#include "core/hashing.hpp"
#include "platform/atomic_file.hpp"
#include "worker/edit_modes.hpp"
#include "worker/media_probe.hpp"
#include "worker/tool_runner.hpp"

namespace tarvoni::worker {

namespace fs = std::filesystem;

namespace {

constexpr int kFilmstripFrames = 12;
constexpr int kPeaksPerSecond = 20;

double round_ms(double seconds) { return std::round(seconds * 1000.0) / 1000.0; }

Json member_or(const Json& object, const char* key, Json fallback) {
  if (object.is_object() && object.contains(key) && !object[key].is_null()) return object[key];
  return fallback;
}

// The analysis samples of the source between the two times, from the analysis.json beside it.
Json analysis_samples(const std::string& source, double from, double to) {
  Json samples = Json::array();
  std::ifstream in(fs::path(source).parent_path() / "analysis.json", std::ios::binary);
  if (!in) return samples;
  std::ostringstream text;
  text << in.rdbuf();
  auto document = parse_json(text.str());
  if (!document || !document->is_object() || !(*document)["samples"].is_array()) return samples;
  for (const auto& sample : (*document)["samples"])
    if (sample.is_object() && sample.contains("time") && sample["time"].is_number()) {
      const double time = sample["time"].get<double>();
      if (time >= from && time <= to) samples.push_back(sample);
    }
  return samples;
}

struct Assets {
  Json fields = Json::object();
};

// Key frames from the container's packet flags: nothing is decoded, so a long source costs one
// read of its index and packets.
Json keyframe_times(ToolRunner& runner, const std::string& ffprobe, const std::string& source, double from, double to,
                    Json& error) {
  Json times = Json::array();
  auto run = runner.run({ffprobe, "-v", "error", "-select_streams", "v:0", "-read_intervals",
                         display_to_string(from) + "%" + display_to_string(to), "-show_entries", "packet=pts_time,flags",
                         "-of", "csv=p=0", source});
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
      if (time >= from && time <= to) times.push_back(round_ms(time));
    }
  }
  return times;
}

// One ffmpeg run for the whole filmstrip: one input seeked to each tile's time, their first
// frames joined in order and written to standard output as JPEG pictures. Each picture is saved
// and the progress file rewritten as it arrives, so the timeline fills while the rest is made.
void filmstrip(ToolRunner& runner, const std::string& ffmpeg, const std::string& source, double from, double to,
               const fs::path& folder, Json& fields) {
  Json frames = Json::array();
  for (int i = 0; i < kFilmstripFrames; ++i) frames.push_back(nullptr);
  auto write_progress = [&](bool complete) {
    (void)platform::write_file_atomic(folder / "filmstrip-progress.json",
                                      to_compact_json(Json{{"complete", complete}, {"frames", frames}}));
  };
  write_progress(false);
  const double step = (to - from) / kFilmstripFrames;
  // Tiles of a minute or more take the key frame before their time: it still lies inside the
  // tile, and nothing up to the exact time has to be decoded (one decoding thread per input is
  // then plenty, and twelve inputs stay small).
  const bool key_frames_will_do = step >= 60;
  std::vector<std::string> argv{ffmpeg, "-hide_banner", "-nostdin", "-v", "error"};
  std::string graph;
  for (int i = 0; i < kFilmstripFrames; ++i) {
    if (key_frames_will_do) argv.insert(argv.end(), {"-threads", "1", "-noaccurate_seek"});
    argv.insert(argv.end(), {"-ss", display_to_string(round_ms(from + step * (i + 0.5))), "-i", source});
    graph += "[" + std::to_string(i) + ":v:0]trim=end_frame=1,scale=160:-2,setsar=1[f" + std::to_string(i) + "];";
  }
  for (int i = 0; i < kFilmstripFrames; ++i) graph += "[f" + std::to_string(i) + "]";
  // One picture per tile, numbered in order (the encoder wants rising times).
  graph += "concat=n=" + std::to_string(kFilmstripFrames) + ":v=1:a=0,settb=1/25,setpts=N[strip]";
  argv.insert(argv.end(), {"-filter_complex", graph, "-map", "[strip]", "-fps_mode", "passthrough", "-c:v", "mjpeg",
                           "-q:v", "5", "-f", "image2pipe", "pipe:1"});

  int made = 0;
  std::string pending;
  auto run = runner.run_raw(argv, [&](std::string_view bytes) {
    pending.append(bytes);
    // A picture runs from its start marker to its end marker; inside it 0xFF is always followed by
    // a zero or a marker byte, so the first end marker after the start is the picture's own.
    while (made < kFilmstripFrames) {
      const auto begin = pending.find("\xFF\xD8");
      if (begin == std::string::npos) break;
      const auto end = pending.find("\xFF\xD9", begin + 2);
      if (end == std::string::npos) break;
      const fs::path frame = folder / ("filmstrip-" + std::to_string(made) + ".jpg");
      if (platform::write_file_atomic(frame, std::string_view(pending).substr(begin, end + 2 - begin)))
        frames[made] = frame.string();
      ++made;
      pending.erase(0, end + 2);
      write_progress(false);
    }
  });
  const bool complete = run && run->status.success() && made == kFilmstripFrames;
  const bool all_saved = std::all_of(frames.begin(), frames.end(), [](const Json& frame) { return frame.is_string(); });
  write_progress(true);
  fields["filmstrip_path"] = nullptr;
  fields["filmstrip_frames"] = frames;
  fields["filmstrip_error"] = complete && all_saved ? Json(nullptr) : Json("Sebagian frame filmstrip gagal dibuat.");
}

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
  return cv::imwrite(picture.string(), image);
}

// One decode of the sound gives both the peaks and the picture.
void waveform(ToolRunner& runner, const std::string& ffmpeg, const std::string& source, bool has_audio,
              const fs::path& folder, Json& fields) {
  fields["waveform_path"] = nullptr;
  fields["waveform_available"] = false;
  fields["waveform_error"] = nullptr;
  fields["waveform_peaks"] = "";
  fields["waveform_peaks_rate"] = kPeaksPerSecond;
  if (!has_audio) {
    fields["waveform_error"] = "Video ini tidak punya suara.";
    return;
  }
  // 16-bit mono samples at 8 kHz, one peak (0..255) per 1/kPeaksPerSecond s.
  constexpr int kRate = 8000;
  constexpr int kPerPeak = kRate / kPeaksPerSecond;
  std::string peaks;
  int count = 0;
  int loudest = 0;
  std::string carry;
  auto run = runner.run_raw({ffmpeg, "-hide_banner", "-nostdin", "-v", "error", "-i", source, "-vn", "-ac", "1", "-ar",
                             std::to_string(kRate), "-f", "s16le", "pipe:1"},
                            [&](std::string_view bytes) {
                              carry.append(bytes);
                              std::size_t i = 0;
                              for (; i + 1 < carry.size(); i += 2) {
                                const auto sample = static_cast<std::int16_t>(
                                    static_cast<std::uint8_t>(carry[i]) | (static_cast<std::uint8_t>(carry[i + 1]) << 8));
                                loudest = std::max(loudest, std::abs(static_cast<int>(sample)));
                                if (++count == kPerPeak) {
                                  peaks.push_back(static_cast<char>(std::min(255, loudest * 255 / 32767)));
                                  count = 0;
                                  loudest = 0;
                                }
                              }
                              carry.erase(0, i);
                            });
  if (!run || !run->status.success()) {
    fields["waveform_error"] = "Waveform suara tidak dapat dibuat.";
    return;
  }
  fields["waveform_peaks"] = base64_encode(peaks);
  fields["waveform_available"] = true;
  const fs::path picture = folder / "waveform.png";
  if (draw_waveform(peaks, picture)) fields["waveform_path"] = picture.string();
}

struct Tools {
  std::string ffprobe;
  std::string ffmpeg;
};

// The asset fields: empty ones when skipped.
Result<Json> asset_fields(const EditArguments& args, const std::string& source, double from, double to,
                          const fs::path& folder) {
  Json fields{{"keyframes", Json::array()},      {"keyframes_error", nullptr},  {"keyframes_window", nullptr},
              {"filmstrip_path", nullptr},       {"filmstrip_frames", Json::array()}, {"filmstrip_error", nullptr},
              {"waveform_path", nullptr},        {"waveform_available", false}, {"waveform_error", nullptr},
              {"waveform_peaks", ""},            {"waveform_peaks_rate", kPeaksPerSecond}};
  if (args.has("--skip-edit-assets")) return fields;
  const std::string ffprobe = TRY(resolve_tool(args.value("--ffprobe"), "ffprobe", "ffmpeg"));
  const std::string ffmpeg = TRY(resolve_tool(args.value("--ffmpeg"), "ffmpeg", "ffmpeg"));
  ToolRunner runner;
  const MediaInfo media = TRY(probe_media(runner, ffprobe, source));
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return fail("Folder cache editor tidak dapat dibuat: " + error.message());
  // The sound is decoded beside the pictures (a tool of its own, so one does not wait for the
  // other); the filmstrip goes first, since the editor shows its tiles while the rest is made.
  Json sound = Json::object();
  {
    std::jthread audio([&] {
      ToolRunner own;
      waveform(own, ffmpeg, source, media.has_audio, folder, sound);
    });
    filmstrip(runner, ffmpeg, source, from, std::min(to, media.duration), folder, fields);
    Json keyframes_error = nullptr;
    fields["keyframes"] = keyframe_times(runner, ffprobe, source, from, to, keyframes_error);
    fields["keyframes_error"] = keyframes_error;
    fields["keyframes_window"] = {round_ms(from), round_ms(to)};
  }
  fields.update(sound);
  return fields;
}

std::string edit_cache_id(const std::string& key) { return sha256_hex(key).substr(0, 24); }

}  // namespace

Result<Json> run_clip_edit_context(const EditArguments& args) {
  const ClipMetadata metadata =
      TRY(load_clip_metadata(TRY(args.required("--clip-edit-context")), TRY(args.required("--clip-index"))));
  const fs::path cache_root = TRY(args.required("--edit-cache-root"));
  const Json& clip = metadata.clip();
  const Json& document = metadata.document;
  const auto source = result_source(document);
  const Json source_info = member_or(document, "source_metadata", Json::object());
  const double start = member_or(clip, "start", 0.0).get<double>();
  const double end = member_or(clip, "end", start).get<double>();
  const double duration = member_or(source_info, "duration", end).get<double>();
  const std::string id = edit_cache_id(metadata.path + "#" + std::to_string(metadata.index));
  Json context{
      {"edit_cache_id", id},
      {"source_path", source.value_or(document.value("source_cache", std::string()))},
      {"source_available", source.has_value()},
      {"source_duration", duration},
      {"source_fps", member_or(source_info, "frame_rate", 30.0)},
      {"start", start},
      {"end", end},
      {"peak", member_or(clip, "peak", start)},
      {"auto_start", member_or(clip, "auto_start", start)},
      {"auto_end", member_or(clip, "auto_end", end)},
      {"min_duration", 1.0},
      {"max_duration", std::max(1.0, duration)},
      {"output_size", {member_or(clip, "width", 1080), member_or(clip, "height", 1920)}},
      {"crop_zoom", member_or(clip, "crop_zoom", 1.0)},
      {"crop_pan_x", member_or(clip, "crop_pan_x", 0.0)},
      {"crop_pan_y", member_or(clip, "crop_pan_y", 0.0)},
      {"crop_keyframes", member_or(clip, "crop_keyframes", Json::array())},
      {"automation_corrections", member_or(clip, "automation_corrections", Json::array())},
      {"subtitles_enabled", member_or(clip, "subtitles_enabled", false)},
      {"subtitle_cues", member_or(clip, "subtitle_cues", Json::array())},
      {"subtitle_cues_customized", member_or(clip, "subtitle_cues_customized", false)},
      {"subtitle_source_language", member_or(clip, "subtitle_source_language", "")},
      {"subtitle_display_mode", member_or(clip, "subtitle_display_mode", "source")},
      {"subtitle_target_language", member_or(clip, "subtitle_target_language", "id")},
      {"subtitle_override", member_or(clip, "subtitle_override", "")},
      {"analysis_samples", source ? analysis_samples(*source, start - 30, end + 30) : Json::array()},
      {"analysis_layout", member_or(document, "smart_layout", nullptr)},
      {"layout_map", member_or(clip, "layout_map", nullptr)},
      {"background_music", member_or(clip, "background_music", nullptr)},
      {"overlays", member_or(clip, "overlays", Json::array())},
      {"intro", member_or(clip, "intro", nullptr)},
      {"version_history", member_or(clip, "version_history", Json::array())},
  };
  if (!source && !args.has("--skip-edit-assets")) return fail("Video sumber klip ini tidak ditemukan.");
  const Json assets = TRY(asset_fields(args, source.value_or(""), std::max(0.0, start - 30), std::min(duration, end + 30),
                                       cache_root / id));
  context.update(assets);
  return context;
}

Result<Json> run_source_edit_context(const EditArguments& args) {
  const std::string source = TRY(args.required("--source-edit-context"));
  const fs::path cache_root = TRY(args.required("--edit-cache-root"));
  const std::string size = args.value("--output-size").value_or("1080x1920");
  const auto x = size.find('x');
  const int width = x == std::string::npos ? 1080 : std::atoi(size.substr(0, x).c_str());
  const int height = x == std::string::npos ? 1920 : std::atoi(size.substr(x + 1).c_str());
  const std::string ffprobe = TRY(resolve_tool(args.value("--ffprobe"), "ffprobe", "ffmpeg"));
  ToolRunner runner;
  const MediaInfo media = TRY(probe_media(runner, ffprobe, source));
  const std::string id = edit_cache_id(source + "#source#" + size);
  Json context{
      {"edit_cache_id", id},
      {"source_path", source},
      {"source_available", true},
      {"source_duration", round_ms(media.duration)},
      {"source_fps", media.frame_rate > 0 ? media.frame_rate : 30.0},
      {"start", 0.0},
      {"end", round_ms(media.duration)},
      {"peak", 0.0},
      {"auto_start", 0.0},
      {"auto_end", round_ms(media.duration)},
      {"min_duration", 1.0},
      {"max_duration", std::max(1.0, round_ms(media.duration))},
      {"output_size", {width, height}},
      {"crop_zoom", 1.0},
      {"crop_pan_x", 0.0},
      {"crop_pan_y", 0.0},
      {"crop_keyframes", Json::array()},
      {"automation_corrections", Json::array()},
      {"subtitles_enabled", false},
      {"subtitle_cues", Json::array()},
      {"subtitle_cues_customized", false},
      {"subtitle_source_language", ""},
      {"subtitle_display_mode", "source"},
      {"subtitle_target_language", "id"},
      {"subtitle_override", ""},
      {"analysis_samples", analysis_samples(source, 0, 120)},
      {"analysis_layout", nullptr},
      {"layout_map", nullptr},
      {"background_music", nullptr},
      {"overlays", Json::array()},
      {"intro", nullptr},
  };
  const Json assets = TRY(asset_fields(args, source, 0, media.duration, cache_root / id));
  context.update(assets);
  return context;
}

}  // namespace tarvoni::worker
