/*
 * Turns one source video into a folder of short vertical or other-ratio clips and reports each
 * stage as events. run_clip_job wraps run_job, which goes strictly in order: settings, source,
 * probe, one scan for sound and faces, optional AI analysis, choice of moments, rendering, commit.
 * JobSettings carries the parsed options through the stages, while the framing is copied and may
 * be downgraded on the way. Files are written into the result's partial folder and get their final
 * paths at commit, so the clip records are built after that folder is known. A failing step
 * returns its error up to run_clip_job, which turns it into the exit code.
 */
#include "worker/clip_job.hpp"

#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "core/url.hpp"
#include "worker/ai_analysis.hpp"
#include "worker/ai_narration.hpp"
#include "worker/analysis_file.hpp"
#include "worker/clip_cutting.hpp"
#include "worker/face_detection.hpp"
#include "worker/framing.hpp"
#include "worker/highlight_reel.hpp"
#include "worker/job_options.hpp"
#include "worker/moment_identity.hpp"
#include "worker/loudness.hpp"
#include "worker/media_probe.hpp"
#include "worker/moment_finder.hpp"
#include "worker/prefetch.hpp"
#include "worker/render_settings.hpp"
#include "worker/result_folder.hpp"
#include "worker/source_input.hpp"
#include "worker/source_scan.hpp"
#include "worker/subtitles.hpp"
#include "platform/atomic_file.hpp"

namespace tarvoni::worker {

namespace fs = std::filesystem;

namespace {

// The job's options after parsing. The defaults hold when the host passes nothing; read_settings
// narrows shortest and longest, so the wide values here do not reach the choice of moments.
struct JobSettings {
  int clip_count = 5;
  double clip_seconds = 60;
  double shortest = 1;   // the range a clip's length may take once its ends sit in pauses
  double longest = 1e9;
  // Kept raw next to the parsed fields because the AI analysis, the narrator and the result title
  // read their own keys from it.
  Json options = Json::object();
  OutputRatio ratio;
  std::vector<OutputRatio> extra_ratios;  // further variants of every clip
  std::string timing_mode = "smart";
  FramingChoice framing;
  RenderSettings render;
  CaptionStyle captions;
  // Cues given by the user. If there are none, run_job fills this from the AI transcript, and from
  // then on both kinds are treated alike, in source seconds.
  std::vector<Cue> cues;
  std::string subtitle_mode = "auto";
  std::string subtitle_display_mode = "source";
  std::string logo;
  std::string logo_position = "top_right";
};

// How far a clip's start and end may move to reach a pause.
constexpr double kPauseReach = 1.5;
// Sources longer than this (seconds) are scanned for faces on their key frames only.
constexpr double kKeyFrameScanFrom = 120;

// Falls back when the options are not an object, the key is missing or its value is not a string:
// a number under "subtitle_mode" gives "auto". An empty string counts as given and is returned as
// it is.
std::string option_text(const Json& options, const char* key, const std::string& fallback) {
  if (!options.is_object()) return fallback;
  auto found = options.find(key);
  return found != options.end() && found->is_string() ? found->get<std::string>() : fallback;
}

// Keeps progress events of one stage to steps of a few percent (and always reports 100).
class StageProgress {
 public:
  // The step must not be zero, since report divides by it.
  StageProgress(EventWriter& events, std::string stage, int step_percent)
      : events_(events), stage_(std::move(stage)), step_percent_(step_percent) {}
  // Rounds down to a multiple of the step and drops the call unless that step is new: with a step
  // of 5, 37.8 becomes 35, and 39 is then silent until 40. The event itself carries the unrounded
  // percent. Progress that goes backwards is dropped too.
  void report(double percent, std::string_view message) {
    const int step = percent >= 100 ? 100 : static_cast<int>(std::floor(percent)) / step_percent_ * step_percent_;
    if (step <= last_step_) return;
    last_step_ = step;
    events_.progress(stage_, percent, message);
  }

 private:
  EventWriter& events_;
  std::string stage_;
  int step_percent_;
  // Starts below zero so that the first report of 0 gets through.
  int last_step_ = -1;
};

// Parses the options before anything else, because the clip length, ratio, timing and styles are
// all derived from them. A malformed number or JSON ends the job here, before any tool is started.
Result<JobSettings> read_settings(const WorkerArguments& args) {
  JobSettings settings;
  if (args.options_json) {
    auto options = parse_json(*args.options_json);
    if (!options) return fail("Opsi pemrosesan tidak valid (bukan JSON).");
    settings.options = std::move(*options);
  }
  if (args.clip_count) settings.clip_count = TRY(parse_bounded_int(*args.clip_count, "--clip-count", 1, 100));
  int clip_duration = 60;
  if (args.clip_duration) clip_duration = TRY(parse_bounded_int(*args.clip_duration, "--clip-duration", 1, 14400));
  // The options are consulted along with the plain --clip-duration, so later code must use
  // clip_seconds and not the argument.
  settings.clip_seconds = clip_seconds_for(settings.options, clip_duration);
  settings.ratio = output_ratio(settings.options);
  settings.timing_mode = timing_mode_of(settings.options);
  // By default a clip may differ from its wanted length by one pause reach: 60 seconds allows 58.5
  // to 61.5. The lower bound never falls under one second, so a 2 second clip allows 1 to 3.5.
  settings.shortest = std::max(1.0, settings.clip_seconds - kPauseReach);
  settings.longest = settings.clip_seconds + kPauseReach;
  if (settings.timing_mode == "custom") {
    const auto& o = settings.options;
    // A missing or non-numeric bound becomes 60 or 480. If the pair is then not finite, not
    // positive or in the wrong order, the block below is skipped and the default range above
    // stays.
    const double low = o.contains("custom_min_duration") && o["custom_min_duration"].is_number() ? o["custom_min_duration"].get<double>() : 60;
    const double high = o.contains("custom_max_duration") && o["custom_max_duration"].is_number() ? o["custom_max_duration"].get<double>() : 480;
    // The user's range is the clip's: a clip ends with its moment anywhere inside it.
    if (std::isfinite(low) && std::isfinite(high) && low > 0 && low <= high) {
      // The range is widened where needed so that it contains clip_seconds: a custom range of 60
      // to 480 with 45 second clips becomes 45 to 480.
      settings.shortest = std::max(1.0, std::min(low, settings.clip_seconds));
      settings.longest = std::max(high, settings.clip_seconds);
    }
  }
  // Without a queue item's own variant, every ratio of "output_variants" is rendered.
  const auto& o = settings.options;
  if (o.is_object() && !o.contains("variant_index") && o.contains("output_variants") && o["output_variants"].is_array()) {
    // Starts at 1, so the first listed variant is not added as an extra; the main ratio comes from
    // the options as a whole.
    for (std::size_t i = 1; i < o["output_variants"].size(); ++i) {
      // output_ratio reads an options object, so each preset is wrapped in a small one of its own.
      Json one = Json{{"output_preset", o["output_variants"][i]}};
      const OutputRatio extra = output_ratio(one);
      // Compared by text, so a preset that comes to the main ratio does not render the same
      // picture twice.
      if (extra.text() != settings.ratio.text()) settings.extra_ratios.push_back(extra);
    }
  }
  settings.framing = framing_choice(settings.options);
  settings.render = render_settings(settings.options);
  settings.captions = caption_style(settings.options);
  if (o.is_object() && o.contains("subtitle_cues")) settings.cues = parse_cues(o["subtitle_cues"]);
  settings.subtitle_mode = option_text(o, "subtitle_mode", "auto");
  settings.subtitle_display_mode = option_text(o, "subtitle_display_mode", "source");
  settings.logo = option_text(o, "brand_logo", "");
  settings.logo_position = option_text(o, "brand_logo_position", "top_right");
  return settings;
}

// UTC, which is what the trailing Z states; local time here would make the stamp wrong. The text
// takes 20 characters plus the terminator, well inside the buffer.
std::string now_iso8601() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// Seconds to the nearest millisecond, for events and metadata: 12.34567 becomes 12.346. Cutting
// uses the unrounded values.
double round_ms(double seconds) { return std::round(seconds * 1000.0) / 1000.0; }

// One output file of a clip. The name has no folder, since the file moves from the partial to the
// final folder; clip_record joins it with the right one.
struct RenderedVariant {
  OutputRatio ratio;
  std::string file;
  int width = 0;
  int height = 0;
};

// What the render loop leaves behind for one clip, enough to build its record twice without
// touching the video again. The crop path and crop size belong to the main ratio, and the path is
// planned from face samples whose times count from the clip's start, unlike the cues.
struct RenderedClip {
  int clip = 0;
  Moment moment;
  std::string moment_id;
  std::vector<RenderedVariant> variants;  // the first is the clip itself
  std::string framing_used;
  std::vector<CropKey> path;
  CropSize crop;
  std::vector<Cue> cues;  // source seconds
  std::string subtitle_file;
  OrderedJson ai_fields = OrderedJson::object();  // title, hook, ai_review, ... of the AI step
};

// One clip as the clip_ready event and metadata.json describe it.
OrderedJson clip_record(const RenderedClip& rendered, const fs::path& folder, const JobSettings& settings,
                        const MediaInfo& media) {
  const Moment& m = rendered.moment;
  const std::string& moment_id = rendered.moment_id;
  // Needs at least one variant; the render loop adds the main one first, since its list of ratios
  // starts with settings.ratio.
  const RenderedVariant& main = rendered.variants.front();
  OrderedJson path = OrderedJson::array();
  // Stores the centre of the crop as a fraction of the source, not its top left corner in pixels.
  // A crop 608 wide at x 656 in a 1920 wide source gives (656 + 304) / 1920 = 0.5. Four decimals
  // are kept.
  for (const auto& key : rendered.path)
    path.push_back(OrderedJson{{"time", round_ms(key.time)},
                               {"x", std::round((key.x + rendered.crop.width / 2.0) / media.width * 1e4) / 1e4},
                               {"y", std::round((key.y + rendered.crop.height / 2.0) / media.height * 1e4) / 1e4}});
  std::string text;
  Json cues = Json::array();
  // Joins the cue texts with single spaces into the clip's full text and collects the cues
  // themselves, still in source seconds.
  for (const auto& cue : rendered.cues) {
    text += (text.empty() ? "" : " ") + cue.text;
    cues.push_back(cue_json(cue));
  }
  // Loudness and speech are listed for every clip; faces are added when the clip was framed by
  // them, and pauses when the moment has a boundary confidence above zero.
  OrderedJson reasons = OrderedJson::array({"loudness", "speech_activity"});
  if (rendered.framing_used == "face") reasons.push_back("faces");
  if (m.boundary_confidence > 0) reasons.push_back("pause_boundaries");
  OrderedJson record{
      {"clip", rendered.clip},
      {"path", (folder / main.file).string()},
      {"thumbnail_path", (folder / thumbnail_file_name(rendered.clip)).string()},
      {"start", round_ms(m.start)},
      {"end", round_ms(m.end)},
      {"duration", round_ms(m.end - m.start)},
      {"peak", round_ms(m.peak)},
      {"auto_start", round_ms(m.start)},
      {"auto_end", round_ms(m.end)},
      {"boundary_confidence", m.boundary_confidence},
      {"score", std::round(m.score * 10) / 10},
      {"quality_score", std::round(m.score * 10) / 10},
      {"loudness_db", std::round(m.mean_db * 10) / 10},
      {"moment_id", moment_id},
      {"timing_mode", settings.timing_mode},
      {"timing_reasons", reasons},
      {"review_status", "pending"},
      {"text", text},
      {"width", main.width},
      {"height", main.height},
      {"output_ratio", main.ratio.text()},
      {"render_quality", settings.render.quality},
      {"framing_mode", rendered.framing_used},
      {"framing_path", path},
      {"crop_zoom", settings.framing.zoom},
      {"crop_pan_x", settings.framing.pan_x},
      {"crop_pan_y", settings.framing.pan_y},
      {"subtitles_enabled", !rendered.cues.empty()},
      {"subtitle_cues", cues},
      {"render_encoder", "libx264"},
      {"render_hardware", false},
      {"render_pipeline", "cpu_compose"},
      // Every stage runs on the CPU here: ffmpeg's decoders, its filters, libass and libx264.
      {"render_backends", OrderedJson{{"decode", "cpu"},
                                      {"compose", "cpu"},
                                      {"overlay", settings.logo.empty() ? "none" : "cpu"},
                                      {"subtitle", rendered.cues.empty() ? "none" : "libass"},
                                      {"encode", "libx264"},
                                      {"cpu_stages", rendered.cues.empty() ? OrderedJson::array({"decode", "compose", "encode"})
                                                                           : OrderedJson::array({"decode", "compose", "subtitle", "encode"})}}},
  };
  // Runs after the record is filled, so an AI field with the same key replaces the value set
  // above.
  for (const auto& [key, value] : rendered.ai_fields.items()) record[key] = value;
  if (!rendered.subtitle_file.empty()) record["subtitle_path"] = (folder / rendered.subtitle_file).string();
  // Listed only if there is more than the main file; the list then includes the main one as its
  // first entry, repeating the path given at the top of the record.
  if (rendered.variants.size() > 1) {
    OrderedJson variants = OrderedJson::array();
    for (const auto& v : rendered.variants)
      variants.push_back(OrderedJson{{"output_ratio", v.ratio.text()}, {"output_preset", v.ratio.preset},
                                     {"path", (folder / v.file).string()}, {"width", v.width}, {"height", v.height}});
    record["variants"] = variants;
  }
  return record;
}

// Face presence per second of the source (0..1) from a scan.
std::vector<double> faces_per_second(const std::vector<FaceSample>& samples, double duration) {
  // One slot per started second plus a spare: 10.2 seconds gives 12 slots. Slots no sample reaches
  // stay 0, so an empty scan reads as no faces anywhere.
  std::vector<double> seconds(static_cast<std::size_t>(std::ceil(duration)) + 1, 0.0);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double from = samples[i].time;
    const double to = i + 1 < samples.size() ? samples[i + 1].time : duration;
    // Each sample holds until the next one, the last until the end of the source. Samples at 0 and
    // 2 fill seconds 0 and 1, then 2 onwards. Starting at the whole second lets a later sample
    // overwrite a shared slot: with samples at 1.5 and 2.5, second 2 ends up with the value of the
    // latter. The samples must be in time order.
    for (auto s = static_cast<std::size_t>(std::max(0.0, from)); s < seconds.size() && static_cast<double>(s) < to; ++s)
      seconds[s] = samples[i].faces.empty() ? 0.0 : 1.0;
  }
  return seconds;
}

// Puts the ratio between the clip's base name and its extension, so a ratio of 9:16 adds "-9x16".
// The colon is replaced because it is a separator in ffmpeg filter strings, and the name of the
// subtitle file passed to a filter is derived from this one.
std::string variant_file_name(int clip, const OutputRatio& ratio) {
  std::string name = clip_file_name(clip);
  std::string tag = ratio.text();
  for (auto& c : tag)
    if (c == ':') c = 'x';
  // Cuts four characters, so clip_file_name must end in a three-letter extension with its dot.
  return name.substr(0, name.size() - 4) + "-" + tag + ".mp4";
}

// Gives the folder from the environment only if it is set, not empty and really a directory;
// otherwise an empty string. The error_code overload keeps a failed lookup from throwing.
std::string fonts_dir() {
  if (const char* given = std::getenv("ZEDODAVIVIR_FONTS_DIR"); given && *given) {
    std::error_code error;
    if (fs::is_directory(given, error)) return given;
  }
  return {};
}

// Downloads the job's address with yt-dlp, reporting progress as "downloading" events: into the
// user's download folder when the host gave one, else into the temporary folder (noted there, so
// a later run of the same resume key finds it).
Result<SourceFile> download_for_job(const WorkerArguments& args, ToolRunner& runner, EventWriter& events,
                                    const std::string& ffmpeg) {
  // Looked up first, so a missing downloader ends the job before a progress event announces a
  // download.
  const std::string downloader = TRY(find_downloader());
  // The user's folder wins when both are given. An empty argument counts as not given, here and
  // for the temporary folder.
  const bool to_downloads = args.download_output_dir && !args.download_output_dir->empty();
  if (!to_downloads && (!args.temp_dir || args.temp_dir->empty()))
    return fail("Folder unduhan tidak valid: tidak diberikan.");
  const fs::path folder = to_downloads ? fs::path(*args.download_output_dir) : fs::path(*args.temp_dir) / "download";
  events.progress("downloading", 0, "Mengunduh video.");
  int last_step = -1;
  SourceFile source = TRY(download_source(runner, downloader, *args.url, folder, ffmpeg, !to_downloads,
                                         [&](const DownloadProgress& progress) {
                                           const int step = static_cast<int>(std::floor(progress.percent));
                                           // One event per whole percent: 37.2 is sent, 37.9 is
                                           // not. A negative percent floors to -1 or less and is
                                           // dropped as well.
                                           if (step <= last_step) return;
                                           last_step = step;
                                           OrderedJson fields{{"stage", "downloading"},
                                                              {"progress", std::max(0.0, std::round(progress.percent * 10) / 10)},
                                                              {"message", "Mengunduh video."}};
                                           // Values yt-dlp has not reported are sent as 0 instead
                                           // of being left out, so the event has the same keys
                                           // each time. Known ones are rounded to whole numbers.
                                           auto put = [&](const char* key, const std::optional<double>& value) {
                                             fields[key] = value ? Json(std::llround(*value)) : Json(0);
                                           };
                                           put("speed_bps", progress.speed_bps);
                                           put("downloaded_bytes", progress.downloaded_bytes);
                                           put("total_bytes", progress.total_bytes);
                                           put("eta", progress.eta);
                                           events.emit("job_progress", fields);
                                         }));
  // Written only once the download has succeeded, as TRY above returns early on failure; a broken
  // download is therefore not noted for later runs.
  if (!to_downloads) note_prefetched_source(*args.temp_dir, *args.url, source);
  return source;
}

// Does the whole job in one pass. TRY and TRY_STATUS return the first error, and problems that
// still allow a result, such as a missing logo or no face detector, become warnings instead.
Status run_job(const WorkerArguments& args, ToolRunner& runner, EventWriter& events, const ControlReader* control) {
  JobSettings settings = TRY(read_settings(args));
  // Branches off after the settings are read, so invalid options or numbers fail a highlight reel
  // too, but before the output folder and source checks, which are for clips.
  if (args.highlight_reel) return run_highlight_reel(args, runner, events);
  if (!args.output_dir || args.output_dir->empty()) return fail("Folder output tidak valid: tidak diberikan.");
  // The two flags are equal when both sources are given or neither is; each case is refused.
  if (args.url.has_value() == args.input_path.has_value())
    return fail("Sumber tidak valid: berikan tepat satu dari --url atau --input-path.");

  events.emit("job_started", {{"stage", "validating_url"}, {"message", "Memeriksa sumber."}});
  events.progress("validating_url", 0, "Memeriksa sumber.");
  // Both tools are resolved before the source is fetched, so a missing one does not cost a full
  // download first.
  const std::string ffmpeg = TRY(resolve_tool(args.ffmpeg, "ffmpeg", "ffmpeg"));
  const std::string ffprobe = TRY(resolve_tool(args.ffprobe, "ffprobe", "ffmpeg"));

  SourceFile source;
  if (args.input_path) {
    source = TRY(local_source(*args.input_path));
    events.progress("validating_url", 100, "File lokal siap.");
  } else {
    // Checked before the address is handed to the downloader or used to look up a prefetch.
    if (!is_http_url(*args.url)) return fail("Alamat video tidak valid (bukan http atau https): " + *args.url);
    events.progress("validating_url", 100, "Alamat diperiksa.");
    // A prefetch of the same resume key may have downloaded it already.
    std::optional<SourceFile> prefetched;
    if (args.temp_dir && !args.temp_dir->empty()) prefetched = prefetched_source(*args.temp_dir, *args.url);
    if (prefetched) {
      source = *prefetched;
      events.progress("downloading", 40, "Video sudah diunduh sebelumnya.");
    } else {
      source = TRY(download_for_job(args, runner, events, ffmpeg));
    }
  }

  events.progress("downloading", 50, "Membaca video.");
  const MediaInfo media = TRY(probe_media(runner, ffprobe, source.path));
  events.progress("downloading", 100, "Video siap.");
  // Sent before the length check below, so the host learns the source's path and title even when
  // the job then fails for being too short.
  events.emit("source_ready", {{"source_path", source.path},
                               {"source_width", media.width},
                               {"source_height", media.height},
                               {"source_quality", quality_label(media.width, media.height)},
                               {"title", source.title},
                               {"temporary", source.temporary},
                               {"duration", round_ms(media.duration)}});

  // Allows a millisecond of slack, so a source probed at 59.9995 seconds still passes for a 60
  // second clip.
  if (media.duration + 1e-3 < settings.clip_seconds)
    // Indonesian like the interface, and worded so the queue does not retry it.
    return fail("Durasi video " + display_to_string(round_ms(media.duration)) +
                " detik lebih pendek dari satu klip " + display_to_string(settings.clip_seconds) + " detik.");

  // The result folder comes before the long work, so an unwritable output fails at once.
  ResultFolder result = TRY(ResultFolder::create(*args.output_dir, events.job_id()));

  // The sound and a quick scan of the key frames for faces, from one decode of the source: the
  // loudness and where faces are on screen choose the moments; each chosen clip is then sampled a
  // few times a second for its crop path.
  FramingChoice framing = settings.framing;
  // Holds a value only when faces are to be followed and the cascade loaded. The scan, the
  // fallback choice of moments and the cropping below test it for that.
  std::optional<FaceDetector> detector;
  if (framing.kind == FramingKind::FollowFace) {
    const auto cascade = find_face_cascade();
    // Folds a missing cascade into the same error type as one that fails to load, so a single
    // branch handles both.
    auto loaded = cascade ? FaceDetector::load(*cascade) : Result<FaceDetector>(fail(cascade.error()));
    if (!loaded) {
      // The job goes on with a centred crop. Changing the kind here keeps the rule that FollowFace
      // from now on implies a loaded detector; the note and the used mode end up in the metadata,
      // where they can be compared with the requested one.
      events.warning(loaded.error() + " Klip memakai crop tengah.");
      framing.kind = FramingKind::Centre;
      framing.used = "center";
      framing.note = loaded.error();
    } else {
      detector.emplace(std::move(*loaded));
    }
  }
  SamplingRequest scan_request;
  scan_request.source = source.path;
  scan_request.source_width = media.width;
  scan_request.source_height = media.height;
  scan_request.duration = media.duration;
  // One frame every two seconds, enough to tell where faces are; the crop path gets its own denser
  // samples later.
  scan_request.per_second = 0.5;
  // Key frames only where there are enough of them to matter: a short source may have a single
  // one, which the rate filter never repeats; its few frames are decoded whole.
  scan_request.key_frames_only = media.duration > kKeyFrameScanFrom;
  LoudnessTrack track;
  std::vector<FaceSample> scan;
  std::vector<Json> analysis_samples;
  // A silent source without a detector has nothing to scan; the track and the face list stay
  // empty, and the moments are spread evenly unless the AI step chose them.
  if (media.has_audio || detector) {
    StageProgress sound(events, "extracting_audio", 5);
    StageProgress faces(events, "detecting_faces", 10);
    // One decode serves both stages, so its progress goes to the sound stage if there is sound,
    // else to the faces. It is held at 99 until the scan has returned.
    StageProgress& first = media.has_audio ? sound : faces;
    const char* doing = media.has_audio ? "Mengukur kerasnya suara video." : "Mencari wajah di video.";
    first.report(0, doing);
    SourceScan scanned = TRY(scan_source(runner, ffmpeg, detector ? &*detector : nullptr, scan_request,
                                         media.has_audio, [&](double done) { first.report(std::min(99.0, done * 100), doing); }));
    track = std::move(scanned.track);
    scan = std::move(scanned.faces);
    if (media.has_audio) sound.report(100, "Suara video terukur.");
    if (detector) {
      faces.report(0, "Mencari wajah di video.");
      // If the key frames yielded no samples at all, the source is sampled again without that
      // limit. Samples without a face in them do not count as empty, so a video with no people is
      // not decoded twice.
      if (scan.empty() && scan_request.key_frames_only) {
        scan_request.key_frames_only = false;
        scan = TRY(sample_faces(runner, ffmpeg, *detector, scan_request, [&](double done) {
          faces.report(std::min(99.0, done * 100), "Mencari wajah di video.");
        }));
      }
      for (const auto& sample : scan) {
        // Coarse samples are tagged and collected here; the render loop adds the dense ones of
        // each clip to the same list, also in source seconds.
        Json entry = face_sample_json(sample);
        entry["kind"] = "faces";
        analysis_samples.push_back(std::move(entry));
      }
      faces.report(100, "Pencarian wajah selesai.");
    }
  }
  // A note from the failed cascade was already sent as a warning and has changed the kind, so it
  // is not repeated here.
  if (!framing.note.empty() && framing.kind == FramingKind::FollowFace)
    events.activity("detecting_faces", "Framing: " + framing.note + ".");

  // The user's AI service, when configured: transcript, and the clips chosen and titled.
  AiAnalysis ai;
  // Set only when the control reader exists, yields a configuration and that configuration names a
  // usable service. Without it the job goes on with local choices.
  std::optional<AiClient> ai_client;
  if (auto config = control ? control->ai_config(std::chrono::seconds(5)) : std::nullopt)
    if (auto service = ai_service_config(*config)) ai_client.emplace(*service);
  const bool subtitles_wanted = settings.subtitle_mode != "off";
  // Falls back to the partial result folder when the host gave no temporary one.
  const std::string work_folder = args.temp_dir && !args.temp_dir->empty() ? *args.temp_dir : result.partial().string();
  if (ai_client) {
    AiAnalysisInput input{ffmpeg, source.path, media.duration, media.has_audio, &track,
                          faces_per_second(scan, media.duration), settings.clip_count, settings.clip_seconds,
                          settings.options, subtitles_wanted && settings.cues.empty(), work_folder};
    ai = run_ai_analysis(*ai_client, input, runner, events);
    // Checked before the AI's results are used, so a cancelled run does not continue into
    // rendering.
    if (runner.cancelled()) return fail(std::string(kToolCancelled));
    // The user's own cues take precedence over the transcript.
    if (settings.cues.empty()) settings.cues = ai.cues;
  }
  // Declared outside the render loop because it serves every clip. The job id in its folder name
  // keeps the files of jobs sharing a work folder apart.
  ClipNarrator narrator(settings.options, ai_client ? &*ai_client : nullptr, runner, ffmpeg,
                        (fs::path(work_folder) / ("narration-" + events.job_id())).string());

  std::vector<Moment> moments;
  // Moments of the AI step are used as they are: they are neither snapped to pauses nor counted
  // against clip_count below.
  if (ai.applied) {
    moments = ai.moments;
  } else if (media.has_audio) {
    events.progress("selecting_clips", 0, "Memilih momen terbaik.");
    MomentLimits limits;
    limits.count = settings.clip_count;
    limits.shortest = settings.shortest;
    limits.longest = settings.longest;
    moments = find_moments(track, faces_per_second(scan, media.duration), media.duration, limits);
    // Only without a detector is loudness alone accepted as a reason. If faces were looked for too
    // and nothing was found, the list stays empty and the job fails just below.
    if (moments.empty() && !detector) {
      // No speech or loud reaction, and faces were not looked for: the loudest stretches.
      events.warning("Tidak ada ucapan atau suara keras yang jelas; klip dipilih dari bagian paling keras.");
      moments = choose_loudest_windows(choice_levels(track, {}), media.duration, settings.clip_seconds,
                                       settings.clip_count);
    }
    if (moments.empty())
      return fail("Tidak ada momen yang layak dijadikan klip: video ini tidak berisi ucapan, suara keras, atau wajah.");
    // Moves starts and ends into nearby pauses while holding the length between shortest and
    // longest, so a cut does not fall in the middle of a word where a pause is within reach.
    snap_to_pauses(moments, track, media.duration, settings.shortest, settings.longest, kPauseReach);
    if (static_cast<int>(moments.size()) < settings.clip_count)
      events.warning(std::to_string(moments.size()) + " momen ditemukan dari " + std::to_string(settings.clip_count) +
                     " yang diminta.");
  } else {
    events.warning("Video tidak bersuara; klip disebar merata di sepanjang video.");
    events.progress("selecting_clips", 0, "Memilih momen.");
    moments = spread_windows(media.duration, settings.clip_seconds, settings.clip_count);
  }
  if (moments.empty()) return fail("Tidak ada klip yang muat di video ini (durasi terlalu pendek).");
  if (!ai.applied && !media.has_audio && static_cast<int>(moments.size()) < settings.clip_count)
    events.warning("Hanya " + std::to_string(moments.size()) + " dari " + std::to_string(settings.clip_count) +
                   " klip yang muat di video ini tanpa saling tumpang-tindih.");
  events.activity("selecting_clips", "Terpilih " + std::to_string(moments.size()) + " momen.");
  events.progress("selecting_clips", 100, "Momen terpilih.");

  // Placed after the AI step, which may have supplied the cues. Missing subtitles do not stop the
  // job.
  if (subtitles_wanted && settings.cues.empty())
    events.warning("Subtitle membutuhkan layanan AI untuk transkripsi; klip dibuat tanpa subtitle.");
  if (!settings.render.note.empty()) events.warning(settings.render.note);

  const int total = static_cast<int>(moments.size());
  const std::string fonts = fonts_dir();
  std::vector<RenderedClip> rendered;
  for (int i = 0; i < total; ++i) {
    const int clip = i + 1;
    const Moment& moment = moments[static_cast<std::size_t>(i)];
    const std::string label = "Merender klip " + std::to_string(clip) + " dari " + std::to_string(total) + ".";
    int last_step = -1;
    std::string stage_word = "rendering";
    // Takes the percent of this clip, sends whole steps only, and derives the job's percent from
    // it: half of the second of four clips is (1 + 0.5) / 4 = 37.5. Face sampling uses 0 to 20,
    // the cuts 20 to 95, and 100 is sent when the clip is done.
    auto report = [&](double percent) {
      const int step = static_cast<int>(std::floor(percent));
      if (step <= last_step) return;
      last_step = step;
      events.emit("clip_progress", {{"clip", clip}, {"total_clips", total}, {"stage", stage_word},
                                    {"progress", step}, {"message", label}});
      events.progress("rendering", (i + percent / 100.0) / total * 100.0, label);
    };
    report(0);
    RenderedClip done;
    done.clip = clip;
    done.moment = moment;
    // For a download the id is built from the address and not the local path, so it does not
    // depend on the folder the file was saved to.
    done.moment_id = moment_identity(args.url ? *args.url : source.path, moment.start);
    done.framing_used = framing.used;
    // The AI's fields run parallel to its moments, so the list of moments must not be reordered or
    // shortened between the two.
    if (ai.applied) done.ai_fields = ai.clip_fields[static_cast<std::size_t>(i)];
    else if (ai.review) done.ai_fields["ai_review"] = *ai.review;
    const double duration = moment.end - moment.start;

    // The crop path of the main ratio; the other variants follow the same faces.
    std::vector<FaceSample> samples;
    if (framing.kind == FramingKind::FollowFace && detector) {
      stage_word = "cropping";
      SamplingRequest request;
      request.source = source.path;
      request.source_width = media.width;
      request.source_height = media.height;
      request.start = moment.start;
      request.duration = duration;
      // Four frames a second over the clip's own span, about 120 for 30 seconds, so the crop can
      // follow movement that the coarse scan misses.
      request.per_second = 4;
      samples = TRY(sample_faces(runner, ffmpeg, *detector, request, [&](double f) { report(f * 20); }));
      for (const auto& sample : samples) {
        Json entry = face_sample_json(sample);
        entry["kind"] = "faces";
        analysis_samples.push_back(std::move(entry));
      }
      // From source time to clip time, because the cut video starts at 0. This must come after the
      // loop above, which stores source times for the analysis file.
      for (auto& sample : samples) sample.time -= moment.start;
    }

    if (subtitles_wanted) {
      done.cues = cues_for_clip(settings.cues, moment.start, moment.end);
      // cues_for_clip counts from the clip's start, so the start is added back: in a clip from
      // 100, a cue at 3 to 5 becomes 103 to 105. The record needs source seconds, and the subtitle
      // file below converts them again.
      for (auto& cue : done.cues) {
        cue.start += moment.start;
        cue.end += moment.start;
      }
    }

    // The main ratio has to stay first: index 0 decides the plain file name, the thumbnail and the
    // crop path that is recorded.
    std::vector<OutputRatio> ratios = {settings.ratio};
    ratios.insert(ratios.end(), settings.extra_ratios.begin(), settings.extra_ratios.end());
    for (std::size_t v = 0; v < ratios.size(); ++v) {
      const OutputRatio& ratio = ratios[v];
      const CropSize crop = crop_size(media.width, media.height, ratio, framing.zoom);
      std::vector<CropKey> path;
      // The same samples serve each ratio, but the path is planned anew since the crop's size
      // differs. Other framing kinds use one fixed position.
      if (framing.kind == FramingKind::FollowFace) path = plan_crop_path(samples, media.width, media.height, crop);
      else path = {fixed_crop(media.width, media.height, crop, framing.pan_x, framing.pan_y)};
      const auto [width, height] = output_size(media.width, media.height, ratio, settings.render);
      RenderedVariant variant{ratio, v == 0 ? clip_file_name(clip) : variant_file_name(clip, ratio), width, height};

      CutRequest cut;
      cut.source = source.path;
      cut.output = (result.partial() / variant.file).string();
      cut.start = moment.start;
      cut.duration = duration;
      cut.video_filter = framing_filter(framing, crop, path, width, height);
      cut.encoder = encoder_arguments(settings.render);
      if (!settings.logo.empty()) {
        std::error_code error;
        // A missing logo leaves the clip without one. The warning is sent for the first variant of
        // the first clip only, not for each file.
        if (fs::is_regular_file(settings.logo, error)) {
          cut.logo = settings.logo;
          cut.logo_position = settings.logo_position;
          cut.logo_width = width / 6;  // a sixth of the picture's width
        } else if (i == 0 && v == 0) {
          events.warning("Logo brand tidak ditemukan: " + settings.logo);
        }
      }
      if (!done.cues.empty()) {
        stage_word = "subtitling";
        // Each variant gets its own subtitle file, because the document is laid out for that
        // variant's width and height.
        const std::string ass_name = variant.file.substr(0, variant.file.size() - 4) + ".ass";
        const fs::path ass_path = result.partial() / ass_name;
        // Has to be on disk before cut_clip runs, as ffmpeg reads it through the filter set below.
        TRY_STATUS(platform::write_file_atomic(
            ass_path, ass_document(cues_for_clip(done.cues, moment.start, moment.end), settings.captions, width, height,
                                   settings.subtitle_display_mode)));
        cut.subtitles_filter = burn_in_filter(ass_path.string(), fonts);
        if (v == 0) done.subtitle_file = ass_name;
      }
      stage_word = "rendering";
      // The variants divide 75 percent equally. With three, each has 25, so the second at half way
      // reports 20 + 25 + 12.5 = 57.5. The cap of 99 keeps the end of a cut below its full share.
      const double share = 75.0 / static_cast<double>(ratios.size());
      TRY_STATUS(cut_clip(runner, ffmpeg, cut, [&](double percent) {
        report(20 + share * static_cast<double>(v) + share * std::min(percent, 99.0) / 100.0);
      }));
      // Follows the cut because it works on the finished file, and runs for each variant. The
      // title falls back to the source's when the AI gave none.
      if (narrator.wanted())
        narrator.narrate(clip, done.ai_fields.value("title", source.title), cut.output, media.has_audio);
      if (v == 0) {
        done.path = path;
        done.crop = crop;
        TRY_STATUS(write_thumbnail(runner, ffmpeg, cut.output, cut.duration,
                                   (result.partial() / thumbnail_file_name(clip)).string()));
      }
      done.variants.push_back(std::move(variant));
    }
    // Asked once per clip, after its variants have been narrated.
    if (auto review = narrator.review(clip)) done.ai_fields["narration_review"] = *review;
    report(100);
    rendered.push_back(std::move(done));
  }
  // The last check before the results are committed; a cancellation noticed here leaves no
  // finished result folder behind.
  if (runner.cancelled()) return fail(std::string(kToolCancelled));

  // Written only if there are samples and a temporary folder. A failed write costs a warning,
  // since the clips do not depend on this file.
  if (!analysis_samples.empty() && args.temp_dir && !args.temp_dir->empty()) {
    const fs::path file = analysis_file_for(source.path, *args.temp_dir);
    if (auto written = write_analysis_file(file, std::move(analysis_samples)); !written)
      events.warning("File analisis tidak dapat ditulis: " + written.error());
  }

  events.progress("saving", 0, "Menyimpan hasil.");
  const std::string created_at = now_iso8601();
  // The callback gets the final folder, so the paths in the metadata point to where the clips end
  // up and not to the partial folder they were rendered in.
  const fs::path folder = TRY(result.commit(result_title(settings.options, source.title), [&](const fs::path& final_dir) {
    OrderedJson clips = OrderedJson::array();
    for (const auto& clip : rendered) clips.push_back(clip_record(clip, final_dir, settings, media));
    // Going through text turns the ordered object into the plain Json type the callback returns.
    return Json::parse(to_compact_json(OrderedJson{
        {"job_id", events.job_id()},
        {"title", source.title},
        {"created_at", created_at},
        {"source_cache", source.path},
        {"source_original", args.input_path ? source.path : *args.url},
        {"source_temporary", source.temporary},
        {"source_metadata", {{"duration", round_ms(media.duration)},
                             {"width", media.width},
                             {"height", media.height},
                             {"frame_rate", std::round(media.frame_rate * 1000) / 1000},
                             {"has_audio", media.has_audio},
                             {"quality", quality_label(media.width, media.height)}}},
        {"smart_layout", {{"category", "uncategorized"},
                          {"layout", framing.kind == FramingKind::FollowFace ? "single_speaker"
                                     : framing.kind == FramingKind::Fit     ? "gameplay_only"
                                                                            : "center_crop"}}},
        {"framing", {{"requested", framing.requested}, {"used", framing.used}, {"note", framing.note}}},
        {"render_quality", settings.render.quality},
        {"output_preset", settings.ratio.preset},
        {"output_ratio", settings.ratio.text()},
        {"clip_count", settings.clip_count},
        {"clip_duration", settings.clip_seconds},
        {"timing_mode", settings.timing_mode},
        {"analysis", {{"method", ai.applied ? "llm+loudness+speech+faces" : "loudness+speech+faces"},
                      {"ai", ai.applied},
                      {"transcript", !ai.cues.empty()}}},
        {"clips", clips},
    }));
  }));

  const fs::path metadata_path = folder / "metadata.json";
  // Sent after the commit, so a host that opens a clip on this event finds it under the given
  // path. The records are rebuilt here with the same function as the metadata, which keeps the two
  // in agreement.
  for (const auto& clip : rendered) events.emit("clip_ready", clip_record(clip, folder, settings, media));
  events.emit("metadata_ready", {{"metadata_path", metadata_path.string()}});
  events.progress("saving", 100, "Hasil tersimpan.");
  // Comes last, once the clips and the metadata have been announced.
  events.emit("job_completed", {{"stage", "completed"},
                                {"progress", 100},
                                {"output_dir", folder.string()},
                                {"metadata_path", metadata_path.string()},
                                {"message", std::to_string(total) + " klip selesai dibuat."}});
  return {};
}

}  // namespace

// Gives the process exit code: 0 for success and for a cancelled job, 1 for a failure, which is
// also sent as an event.
int run_clip_job(const WorkerArguments& args, ToolRunner& runner, EventWriter& events, const ControlReader* control) {
  Status status;
  // Code that throws instead of returning a Status, such as the JSON or filesystem libraries, ends
  // as an ordinary failed job with an event.
  try {
    status = run_job(args, runner, events, control);
  } catch (const std::exception& error) {
    status = fail(std::string("Internal worker error: ") + error.what());
  }
  if (status) return 0;
  // Asked before the failure is reported, because stopping a tool makes its step return an error
  // too; the user should see a cancellation and not that error. A job that finished despite a late
  // cancel has already returned as a success.
  if (runner.cancelled()) {
    events.cancelled();
    return 0;
  }
  events.failed(status.error());
  return 1;
}

}  // namespace tarvoni::worker
