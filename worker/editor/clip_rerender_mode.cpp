// Rendering one clip of a result again with the editor's settings ("--adjust-timing"): the new
// range cut from the source, cropped and scaled to the framing (pan, zoom, keyframes, the face
// path, or the layout map's composition), the edited cues (and the intro's title) burned in with
// libass, image overlays laid on top and background music mixed under the sound. The new clip is
// written to "clip-NN-adjusted-<token>.tmp.mp4" first and moved into place only when ffmpeg
// succeeded; the previous rendering is kept in the clip's version history when asked.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "core/path_containment.hpp"
#include "platform/atomic_file.hpp"
#include "worker/clip_job/job_options.hpp"
#include "worker/clip_job/result_folder.hpp"
#include "worker/common/json_values.hpp"
#include "worker/common/time_text.hpp"
#include "worker/common/tool_runner.hpp"
#include "worker/editor/edit_modes.hpp"
#include "worker/editor/render_inputs.hpp"
#include "worker/media/clip_cutting.hpp"
#include "worker/media/face_detection.hpp"
#include "worker/media/framing.hpp"
#include "worker/media/loudness_normalisation.hpp"
#include "worker/media/media_probe.hpp"
#include "worker/media/loudness.hpp"
#include "worker/media/render_settings.hpp"
#include "worker/media/sound_sync.hpp"
#include "worker/media/subtitles.hpp"

namespace tarvoni::worker {

namespace fs = std::filesystem;

namespace {

std::string two_digits(int clip) {
  std::string digits = std::to_string(clip);
  return digits.size() < 2 ? "0" + digits : digits;
}

std::string render_token() {
  if (const char* token = std::getenv("ZEDODAVIVIR_RENDER_TOKEN"); token && *token) return token;
  std::random_device random;
  char text[16];
  std::snprintf(text, sizeof text, "%08x", random());
  return text;
}

// The framing's video chain for a source of `media` into width x height.
struct VideoPlan {
  std::string chain;  // filter chain on the source picture, ending in the output size
  std::vector<CropKey> path;
  CropSize crop;
  std::vector<CropKey> face_path;  // the face followed, before the user's pan; empty when not followed
};

// Whether the clip follows a face: it did in its first rendering and nothing the user set (a
// layout map's panels or keyframes) replaces that.
bool follows_face(const Json& clip, const Json& keyframes, const std::optional<Json>& layout_map) {
  const std::string mode = layout_map && layout_map->is_object() ? layout_map->value("mode", std::string()) : "";
  return clip.value("framing_mode", std::string()) == "face" && !(keyframes.is_array() && !keyframes.empty()) &&
         mode != "stack" && mode != "gameplay_only";
}

// The faces over the new range, sampled as the first rendering sampled its clip (times from the
// new start), with the mouths' motion and the sound's level beside them where there are several
// faces. Nothing when no detector is at hand or ffmpeg fails: the stored path serves then.
std::optional<std::vector<FaceSample>> faces_over_range(ToolRunner& runner, const std::string& ffmpeg,
                                                        const std::string& source, const MediaInfo& media, double start,
                                                        double length, MouthMotion& mouths,
                                                        std::vector<double>& sound) {
  auto detector = load_face_detector();
  if (!detector) return std::nullopt;
  SamplingRequest request;
  request.source = source;
  request.source_width = media.width;
  request.source_height = media.height;
  request.start = start;
  request.duration = length;
  request.per_second = 4;
  auto sampled = sample_faces_and_mouths(runner, ffmpeg, *detector, request);
  if (!sampled) return std::nullopt;
  mouths = std::move(sampled->mouths);
  for (auto& sample : sampled->samples) sample.time -= start;
  if (!mouths.empty() && media.has_audio)
    if (auto track = measure_loudness(runner, ffmpeg, source, {}, start, length))
      sound = sound_at_samples(*track, sampled->samples, request.per_second);
  return std::move(sampled->samples);
}

// A face path with the user's pan laid over it, as the editor's preview shows it: each key's
// framing centre (the middle across, kFramingCentreDown of the crop down) moved from the face
// towards an edge by the pan's share of the room on that side.
void pan_around_path(std::vector<CropKey>& path, const MediaInfo& media, const CropSize& crop, double pan_x,
                     double pan_y) {
  if (pan_x == 0 && pan_y == 0) return;
  for (auto& key : path) {
    const double cx = panned_centre((key.x + crop.width / 2.0) / media.width, pan_x);
    const double cy = panned_centre((key.y + crop.height * kFramingCentreDown) / media.height, pan_y);
    key.x = std::clamp(std::round(cx * media.width - crop.width / 2.0), 0.0, double(media.width - crop.width));
    key.y = std::clamp(std::round(cy * media.height - crop.height * kFramingCentreDown), 0.0,
                       double(media.height - crop.height));
  }
}

VideoPlan plan_video(const MediaInfo& media, const Json& clip, double start, const OutputRatio& ratio, int width,
                     int height, double zoom, double pan_x, double pan_y, const Json& keyframes,
                     const std::optional<Json>& layout_map, const std::optional<std::vector<FaceSample>>& faces,
                     const MouthMotion& mouths, const std::vector<double>& sound) {
  VideoPlan plan;
  FramingChoice choice;
  choice.kind = FramingKind::Centre;
  choice.zoom = std::clamp(zoom, 1.0, 2.0);
  choice.pan_x = pan_x;
  choice.pan_y = pan_y;
  const std::string mode = layout_map && layout_map->is_object() ? layout_map->value("mode", std::string()) : "";
  if (mode == "gameplay_only" || zoom < 1.0) choice.kind = FramingKind::Fit;
  plan.crop = crop_size(media.width, media.height, ratio, choice.zoom);
  const std::string size = std::to_string(width) + ":" + std::to_string(height);
  if (mode == "stack") {
    // The streamer's box (fractions of the source, default the top-left quarter) over the middle
    // of the picture: two panels, 40% and 60% of the height.
    Json box = layout_map->contains("streamer") && (*layout_map)["streamer"].is_object()
                   ? (*layout_map)["streamer"].value("box", Json::array())
                   : Json::array();
    auto part = [&](std::size_t i, double fallback) {
      return box.is_array() && box.size() == 4 && box[i].is_number() ? std::clamp(box[i].get<double>(), 0.0, 1.0)
                                                                     : fallback;
    };
    const double bx = part(0, 0), by = part(1, 0), bw = std::max(0.05, part(2, 0.5)), bh = std::max(0.05, part(3, 0.5));
    const int top_h = (height * 2 / 5) / 2 * 2;
    const int bottom_h = height - top_h;
    plan.chain = "split=2[cam][game];[cam]crop=w=iw*" + display_to_string(bw) + ":h=ih*" + display_to_string(bh) +
                 ":x=iw*" + display_to_string(bx) + ":y=ih*" + display_to_string(by) +
                 ",scale=" + std::to_string(width) + ":" + std::to_string(top_h) +
                 ":force_original_aspect_ratio=increase,crop=" + std::to_string(width) + ":" + std::to_string(top_h) +
                 "[camp];[game]scale=" + std::to_string(width) + ":" + std::to_string(bottom_h) +
                 ":force_original_aspect_ratio=increase,crop=" + std::to_string(width) + ":" +
                 std::to_string(bottom_h) + "[gamep];[camp][gamep]vstack=inputs=2,setsar=1,format=yuv420p";
    return plan;
  }
  if (keyframes.is_array() && !keyframes.empty()) {
    for (const auto& key : keyframes) {
      if (!key.is_object()) continue;
      const double cx = std::clamp(number_or(key, "center_x", 0.5), 0.0, 1.0);
      const double cy = std::clamp(number_or(key, "center_y", 0.5), 0.0, 1.0);
      plan.path.push_back(
          {std::max(0.0, number_or(key, "time", start) - start),
           std::clamp(cx * media.width - plan.crop.width / 2.0, 0.0, double(media.width - plan.crop.width)),
           std::clamp(cy * media.height - plan.crop.height * 0.42, 0.0, double(media.height - plan.crop.height))});
    }
    std::ranges::sort(plan.path, {}, &CropKey::time);
  } else if (follows_face(clip, keyframes, layout_map) && faces) {
    // The face followed over the new range with the new crop, as the first rendering did; the
    // pan, when the user set one, moves the crop around the face.
    plan.face_path = plan_crop_path(*faces, media.width, media.height, plan.crop, {}, mouths, sound);
    plan.path = plan.face_path;
    pan_around_path(plan.path, media, plan.crop, pan_x, pan_y);
  } else if (follows_face(clip, keyframes, layout_map) && clip.contains("framing_path") &&
             clip["framing_path"].is_array() && !clip["framing_path"].empty()) {
    // The face path of the earlier rendering, moved to the new start.
    plan.face_path = framing_path_keys(clip["framing_path"], plan.crop, media.width, media.height,
                                       number_or(clip, "start", start) - start);
    for (auto& key : plan.face_path) key.time = std::max(0.0, key.time);
    plan.path = plan.face_path;
    pan_around_path(plan.path, media, plan.crop, pan_x, pan_y);
  }
  if (plan.path.empty()) plan.path = {fixed_crop(media.width, media.height, plan.crop, pan_x, pan_y)};
  plan.chain = framing_filter(choice, plan.crop, plan.path, width, height);
  return plan;
}

}  // namespace

Result<Json> run_adjust_timing(const EditArguments& args) {
  ClipMetadata metadata =
      TRY(load_clip_metadata(TRY(args.required("--adjust-timing")), TRY(args.required("--clip-index"))));
  Json& clip = metadata.clip();
  const auto source = result_source(metadata.document);
  if (!source) return fail("Video sumber klip ini tidak ditemukan. Hubungkan ulang sumbernya lalu coba lagi.");
  const std::string ffmpeg = TRY(resolve_tool(args.value("--ffmpeg"), "ffmpeg", "ffmpeg"));
  const std::string ffprobe = TRY(resolve_tool(args.value("--ffprobe"), "ffprobe", "ffmpeg"));
  ToolRunner runner;
  const MediaInfo media = TRY(probe_media(runner, ffprobe, *source));

  double start = TRY(args.number("--start"));
  double end = TRY(args.number("--end"));
  const bool reset = args.has("--reset-timing");
  if (reset) {
    start = number_or(clip, "auto_start", start);
    end = number_or(clip, "auto_end", end);
  }
  start = std::max(0.0, start);
  end = std::min(media.duration, end);
  if (end - start < 0.1)
    return fail("Rentang waktu klip tidak valid (mulai " + display_to_string(start) + ", selesai " +
                display_to_string(end) + ").");
  const double read_length = end - start;  // of the source read
  // A clip of joined passages keeps its stretches that lie in the new range, the first from the
  // new start and the last to the new end.
  std::vector<KeptSpan> kept;
  if (const auto spans = clip.find("kept_spans"); spans != clip.end() && spans->is_array())
    for (const auto& span : *spans) {
      if (!span.is_object()) continue;
      const double from = std::max(start, number_or(span, "start", 0));
      const double to = std::min(end, number_or(span, "end", 0));
      if (to - from >= 0.05) kept.push_back({from, to});
    }
  if (kept.size() >= 2) {
    kept.front().start = start;
    kept.back().end = end;
  } else {
    kept.clear();
  }
  const std::vector<KeptSpan> kept_in_read = kept_from(kept, start);
  double length = read_length;
  if (!kept.empty()) {
    length = 0;
    for (const KeptSpan& span : kept) length += span.end - span.start;
  }

  const int clip_number = static_cast<int>(number_or(clip, "clip", static_cast<double>(metadata.index + 1)));
  const fs::path folder = metadata.folder();
  const std::string token = render_token();
  const fs::path temporary = folder / ("clip-" + two_digits(clip_number) + "-adjusted-" + token + ".tmp.mp4");
  const int width = std::max(2, static_cast<int>(number_or(clip, "width", 1080))) / 2 * 2;
  const int height = std::max(2, static_cast<int>(number_or(clip, "height", 1920))) / 2 * 2;
  const OutputRatio ratio = output_ratio(Json{{"output_preset", clip.value("output_ratio", std::string("9:16"))}});

  const auto zoom_given = args.value("--crop-zoom");
  const double zoom = zoom_given ? TRY(args.number("--crop-zoom")) : number_or(clip, "crop_zoom", 1);
  const double pan_x = args.value("--crop-pan-x") ? TRY(args.number("--crop-pan-x")) : number_or(clip, "crop_pan_x", 0);
  const double pan_y = args.value("--crop-pan-y") ? TRY(args.number("--crop-pan-y")) : number_or(clip, "crop_pan_y", 0);
  const Json keyframes = json_argument(args, "--crop-keyframes").value_or(clip.value("crop_keyframes", Json::array()));
  std::optional<Json> layout_map = json_argument(args, "--layout-map");
  if (!layout_map && clip.contains("layout_map") && clip["layout_map"].is_object()) layout_map = clip["layout_map"];
  MouthMotion mouths;
  std::vector<double> heard;  // the sound's level over each face sample's step
  auto faces = zoom >= 1.0 && follows_face(clip, keyframes, layout_map)
                   ? faces_over_range(runner, ffmpeg, *source, media, start, read_length, mouths, heard)
                   : std::nullopt;
  if (faces && !kept.empty()) {
    // The faces in the clip's own time; those in what it leaves out go.
    std::vector<FaceSample> in_clip;
    MouthMotion mouths_in_clip;
    std::vector<double> heard_in_clip;
    for (std::size_t k = 0; k < faces->size(); ++k)
      if (auto time = clip_time_of(kept_in_read, (*faces)[k].time)) {
        (*faces)[k].time = *time;
        in_clip.push_back(std::move((*faces)[k]));
        if (k < mouths.size()) mouths_in_clip.push_back(std::move(mouths[k]));
        if (k < heard.size()) heard_in_clip.push_back(heard[k]);
      }
    *faces = std::move(in_clip);
    if (!mouths.empty()) mouths = std::move(mouths_in_clip);
    if (!heard.empty()) heard = std::move(heard_in_clip);
  }
  const VideoPlan video = plan_video(media, clip, start, ratio, width, height, zoom, pan_x, pan_y, keyframes,
                                     layout_map, faces, mouths, heard);

  // Subtitles: the editor's cues (source seconds), else the clip's; an override text replaces
  // them with one caption over the whole clip.
  Json cue_list = json_argument(args, "--subtitle-cues").value_or(clip.value("subtitle_cues", Json::array()));
  if (!cue_list.is_array()) cue_list = Json::array();
  const auto override_text = args.value("--subtitle-override");
  const std::string display_mode =
      args.value("--subtitle-display-mode").value_or(clip.value("subtitle_display_mode", std::string("source")));
  std::vector<Cue> cues = parse_cues(cue_list);
  if (override_text && !override_text->empty()) {
    Cue whole;
    whole.id = "override";
    whole.start = start;
    whole.end = end;
    whole.text = *override_text;
    cues = {whole};
  }
  std::vector<Cue> shown = kept.empty() ? cues_for_clip(cues, start, end) : cues_for_stretches(cues, kept);
  const std::optional<Json> intro = json_argument(args, "--intro");
  if (auto title = intro_cue(intro, length)) shown.push_back(*title);

  std::vector<std::string> argv = {ffmpeg,     "-hide_banner",
                                   "-nostdin", "-v",
                                   "error",    "-y",
                                   "-ss",      display_to_string(start),
                                   "-t",       display_to_string(read_length),
                                   "-i",       *source};
  std::string graph = kept.empty() ? "[0:v:0]" + video.chain + "[base]"
                                   : joined_stretches(kept_in_read) + "[kv]" + video.chain + "[base]";
  std::string sound = kept.empty() ? "[0:a:0]" : "[ka]";
  std::string audio_map = kept.empty() ? "0:a:0?" : "[ka]";
  // "Audio enhancement", as the job had it: the new clip's sound is evened out as the job's clips are.
  if (media.has_audio && flag_or(metadata.document.value("options", Json::object()), "audio_enhance", true))
    if (const auto even = TRY(even_loudness_filter(runner, ffmpeg, *source, start, read_length, kept_in_read))) {
      graph += ";" + sound + *even + "[even]";
      sound = audio_map = "[even]";
    }
  std::string current = "[base]";
  int inputs = 1;
  const fs::path ass = folder / ("clip-" + two_digits(clip_number) + "-adjusted-" + token + ".ass");
  if (!shown.empty()) {
    TRY_STATUS(platform::write_file_atomic(
        ass, ass_document(shown, caption_style(metadata.document.value("options", Json::object())), width, height,
                          display_mode)));
    graph += ";" + current + burn_in_filter(ass.string(), caption_fonts_dir()) + "[subbed]";
    current = "[subbed]";
  }
  const std::optional<Json> overlays = json_argument(args, "--overlays");
  if (overlays && overlays->is_array()) {
    for (const auto& overlay : *overlays) {
      if (!overlay.is_object() || !overlay.contains("path") || !overlay["path"].is_string()) continue;
      const std::string image = overlay["path"].get<std::string>();
      if (!image_allowed(image)) continue;
      argv.insert(argv.end(), {"-i", image});
      const int w =
          std::max(2, static_cast<int>(std::clamp(number_or(overlay, "width", 0.25), 0.02, 1.0) * width) / 2 * 2);
      const std::string x =
          std::to_string(static_cast<int>(std::clamp(number_or(overlay, "x", 0.04), 0.0, 1.0) * width));
      const std::string y =
          std::to_string(static_cast<int>(std::clamp(number_or(overlay, "y", 0.04), 0.0, 1.0) * height));
      const std::string name = "[ov" + std::to_string(inputs) + "]";
      graph += ";[" + std::to_string(inputs) + ":v]scale=" + std::to_string(w) + ":-2" + name + ";" + current + name +
               "overlay=" + x + ":" + y + "[with" + std::to_string(inputs) + "]";
      current = "[with" + std::to_string(inputs) + "]";
      ++inputs;
    }
  }
  graph += ";" + current + "format=yuv420p[v]";
  const std::optional<Json> music = json_argument(args, "--background-music");
  if (music && music->is_object() && music->contains("path") && (*music)["path"].is_string()) {
    const std::string track = (*music)["path"].get<std::string>();
    std::error_code error;
    if (fs::is_regular_file(track, error)) {
      argv.insert(argv.end(), {"-stream_loop", "-1", "-i", track});
      const std::string volume = display_to_string(std::clamp(number_or(*music, "volume", 0.25), 0.0, 2.0));
      const std::string m = std::to_string(inputs);
      if (media.has_audio)
        graph += ";[" + m + ":a]volume=" + volume + "[music];" + sound +
                 "[music]amix=inputs=2:duration=first:normalize=0[a]";
      else
        graph += ";[" + m + ":a]volume=" + volume + ",atrim=0:" + display_to_string(length) + "[a]";
      audio_map = "[a]";
      ++inputs;
    }
  }
  argv.insert(argv.end(),
              {"-filter_complex", graph, "-map", "[v]", "-map", audio_map, "-t", display_to_string(length)});
  const RenderSettings settings =
      render_settings(Json{{"render_quality", clip.value("render_quality", std::string("auto"))}});
  const auto encoder = encoder_arguments(settings);
  argv.insert(argv.end(), encoder.begin(), encoder.end());
  argv.push_back(temporary.string());

  auto run = runner.run(argv);
  if (!run || !run->status.success()) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    fs::remove(ass, ignored);
    if (!run) return fail(run.error().context("ffmpeg tidak dapat dijalankan: "));
    return fail("ffmpeg gagal merender ulang klip" + error_tail_suffix(run->stderr_tail) + ".");
  }

  // The new clip takes the old one's place; the old one stays as a version when asked.
  std::string clip_path = clip.value("path", std::string());
  if (clip_path.empty() || fs::path(clip_path).parent_path() != folder)
    clip_path = (folder / clip_file_name(clip_number)).string();
  Json history = clip.value("version_history", Json::array());
  if (!history.is_array()) history = Json::array();
  std::error_code error;
  if (args.has("--keep-previous") && fs::is_regular_file(clip_path, error)) {
    fs::path kept;
    for (int n = static_cast<int>(history.size()) + 1;; ++n) {
      kept = folder / ("clip-" + two_digits(clip_number) + "-v" + std::to_string(n) + ".mp4");
      if (!fs::exists(kept, error)) break;
    }
    fs::rename(clip_path, kept, error);
    if (error) return fail("Versi sebelumnya tidak dapat disimpan: " + error.message());
    history.push_back(
        {{"path", kept.string()},
         {"start", clip.value("start", 0.0)},
         {"end", clip.value("end", 0.0)},
         {"duration", number_or(clip, "duration", number_or(clip, "end", 0) - number_or(clip, "start", 0))},
         {"created_at", clip.value("updated_at", metadata.document.value("created_at", std::string()))}});
  }
  fs::rename(temporary, clip_path, error);
  if (error) {
    fs::remove(temporary, error);
    return fail("Klip baru tidak dapat dipindahkan ke tempatnya: " + error.message());
  }
  std::string subtitle_path;
  if (!shown.empty()) {
    subtitle_path = (folder / ("clip-" + two_digits(clip_number) + ".ass")).string();
    fs::rename(ass, subtitle_path, error);
    if (error) subtitle_path.clear();
  }
  // The picture goes beside the clip, whatever another folder the record names.
  std::string thumbnail = clip.value("thumbnail_path", std::string());
  if (!metadata.names_file_in_folder(thumbnail)) thumbnail = (folder / thumbnail_file_name(clip_number)).string();
  (void)write_thumbnail(runner, ffmpeg, clip_path, length, thumbnail);

  // The framing preview reads the face path from the record against the clip's start: the path
  // of this rendering, else the earlier one moved to the new start.
  if (!video.face_path.empty()) {
    clip["framing_path"] = framing_path_record(video.face_path, video.crop, media.width, media.height);
  } else if (clip.contains("framing_path") && clip["framing_path"].is_array()) {
    const double shift = number_or(clip, "start", start) - start;
    for (auto& key : clip["framing_path"])
      if (key.is_object()) key["time"] = round_ms(number_or(key, "time", 0) + shift);
  }
  clip["path"] = clip_path;
  clip["thumbnail_path"] = thumbnail;
  clip["start"] = round_ms(start);
  clip["end"] = round_ms(end);
  clip["duration"] = round_ms(length);
  if (kept.empty()) {
    clip.erase("kept_spans");
  } else {
    Json spans = Json::array();
    for (const KeptSpan& span : kept) spans.push_back({{"start", round_ms(span.start)}, {"end", round_ms(span.end)}});
    clip["kept_spans"] = spans;
  }
  clip["timing_mode"] = reset ? "smart" : "manual";
  clip["crop_zoom"] = zoom;
  clip["crop_pan_x"] = pan_x;
  clip["crop_pan_y"] = pan_y;
  clip["crop_keyframes"] = keyframes;
  if (auto corrections = json_argument(args, "--automation-corrections")) clip["automation_corrections"] = *corrections;
  Json cue_records = Json::array();
  for (const auto& cue : cues) cue_records.push_back(cue_json(cue));
  if (args.value("--subtitle-cues") || args.value("--subtitle-cues-file")) clip["subtitle_cues_customized"] = true;
  clip["subtitle_cues"] = cue_records;
  clip["subtitles_enabled"] = !cues.empty();
  clip["subtitle_override"] = override_text.value_or("");
  clip["subtitle_display_mode"] = display_mode;
  if (auto language = args.value("--subtitle-target-language")) clip["subtitle_target_language"] = *language;
  if (subtitle_path.empty())
    clip.erase("subtitle_path");
  else
    clip["subtitle_path"] = subtitle_path;
  clip["background_music"] = music && music->is_object() ? *music : Json(nullptr);
  clip["intro"] = intro && intro->is_object() ? *intro : Json(nullptr);
  clip["overlays"] = overlays && overlays->is_array() ? *overlays : Json::array();
  clip["layout_map"] = layout_map ? *layout_map : Json(nullptr);
  clip["version_history"] = history;
  clip["updated_at"] = now_iso8601();
  TRY_STATUS(save_clip_metadata(metadata));
  return clip;
}

}  // namespace tarvoni::worker
