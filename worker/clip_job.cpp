#include "worker/clip_job.hpp"

#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>

#include "core/url.hpp"
#include "worker/clip_cutting.hpp"
#include "worker/job_options.hpp"
#include "worker/loudness.hpp"
#include "worker/media_probe.hpp"
#include "worker/result_folder.hpp"
#include "worker/source_input.hpp"

namespace tarvoni::worker {

namespace fs = std::filesystem;

namespace {

struct JobSettings {
  int clip_count = 5;
  double clip_seconds = 60;
  Json options = Json::object();
  OutputRatio ratio;
  std::string timing_mode = "smart";
};

// Keeps progress events of one stage to steps of a few percent (and always reports 100).
class StageProgress {
 public:
  StageProgress(EventWriter& events, std::string stage, int step_percent)
      : events_(events), stage_(std::move(stage)), step_percent_(step_percent) {}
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
  int last_step_ = -1;
};

Result<JobSettings> read_settings(const WorkerArguments& args) {
  JobSettings settings;
  if (args.options_json) {
    auto options = parse_json(*args.options_json);
    if (!options) return fail("The processing options are not valid JSON.");
    settings.options = std::move(*options);
  }
  if (args.clip_count) settings.clip_count = TRY(parse_bounded_int(*args.clip_count, "--clip-count", 1, 100));
  int clip_duration = 60;
  if (args.clip_duration) clip_duration = TRY(parse_bounded_int(*args.clip_duration, "--clip-duration", 1, 14400));
  settings.clip_seconds = clip_seconds_for(settings.options, clip_duration);
  settings.ratio = output_ratio(settings.options);
  settings.timing_mode = timing_mode_of(settings.options);
  return settings;
}

std::string now_iso8601() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

double round_ms(double seconds) { return std::round(seconds * 1000.0) / 1000.0; }

// The frame size the centred crop gives (as ffmpeg computes it).
std::pair<int, int> cropped_size(const MediaInfo& source, const OutputRatio& ratio) {
  const double w = std::min<double>(source.width, source.height * static_cast<double>(ratio.width) / ratio.height);
  const double h = std::min<double>(source.height, source.width * static_cast<double>(ratio.height) / ratio.width);
  return {static_cast<int>(std::trunc(w / 2)) * 2, static_cast<int>(std::trunc(h / 2)) * 2};
}

struct RenderedClip {
  int clip = 0;
  Moment moment;
};

// One clip as the clip_ready event and metadata.json describe it.
OrderedJson clip_record(const RenderedClip& rendered, const fs::path& folder, const JobSettings& settings,
                        const std::pair<int, int>& size) {
  const Moment& m = rendered.moment;
  const std::string moment_id = "moment-" + std::to_string(rendered.clip);
  return OrderedJson{
      {"clip", rendered.clip},
      {"path", (folder / clip_file_name(rendered.clip)).string()},
      {"thumbnail_path", (folder / thumbnail_file_name(rendered.clip)).string()},
      {"start", round_ms(m.start)},
      {"end", round_ms(m.end)},
      {"duration", round_ms(m.end - m.start)},
      {"peak", round_ms(m.peak)},
      {"auto_start", round_ms(m.start)},
      {"auto_end", round_ms(m.end)},
      {"boundary_confidence", 0},
      {"score", std::round(m.score * 10) / 10},
      {"quality_score", std::round(m.score * 10) / 10},
      {"loudness_db", std::round(m.mean_db * 10) / 10},
      {"moment_id", moment_id},
      {"timing_mode", settings.timing_mode},
      {"timing_reasons", OrderedJson::array({"loudness"})},
      {"review_status", "pending"},
      {"text", ""},
      {"width", size.first},
      {"height", size.second},
      {"output_ratio", settings.ratio.text()},
      {"render_encoder", "libx264"},
      {"render_hardware", false},
      {"render_pipeline", "cpu_compose"},
      {"render_backends", OrderedJson{{"video", "cpu"}, {"audio", "cpu"}}},
  };
}

Status run_job(const WorkerArguments& args, ToolRunner& runner, EventWriter& events) {
  const JobSettings settings = TRY(read_settings(args));
  if (args.highlight_reel) return fail("Highlight reels are not available in this worker version.");
  if (!args.output_dir || args.output_dir->empty()) return fail("No output folder was given.");
  if (args.url.has_value() == args.input_path.has_value())
    return fail("Give exactly one source: --url or --input-path.");

  events.emit("job_started", {{"stage", "validating_url"}, {"message", "Checking the source."}});
  events.progress("validating_url", 0, "Checking the source.");
  const std::string ffmpeg = TRY(resolve_tool(args.ffmpeg, "ffmpeg", "ffmpeg"));
  const std::string ffprobe = TRY(resolve_tool(args.ffprobe, "ffprobe", "ffmpeg"));

  SourceFile source;
  if (args.input_path) {
    source = TRY(local_source(*args.input_path));
    events.progress("validating_url", 100, "The local file is ready.");
  } else {
    if (!is_http_url(*args.url)) return fail("The address is not an http or https address: " + *args.url);
    const std::string downloader = TRY(find_downloader());
    events.progress("validating_url", 100, "Address checked.");
    const bool to_downloads = args.download_output_dir && !args.download_output_dir->empty();
    if (!to_downloads && (!args.temp_dir || args.temp_dir->empty()))
      return fail("No folder was given for the download.");
    const fs::path folder = to_downloads ? fs::path(*args.download_output_dir) : fs::path(*args.temp_dir) / "download";
    events.progress("downloading", 0, "Downloading the video.");
    int last_step = -1;
    source = TRY(download_source(runner, downloader, *args.url, folder, ffmpeg, !to_downloads,
                                 [&](const DownloadProgress& progress) {
                                   const int step = static_cast<int>(std::floor(progress.percent));
                                   if (step <= last_step) return;
                                   last_step = step;
                                   OrderedJson fields{{"stage", "downloading"},
                                                      {"progress", std::max(0.0, std::round(progress.percent * 10) / 10)},
                                                      {"message", "Downloading the video."}};
                                   auto put = [&](const char* key, const std::optional<double>& value) {
                                     fields[key] = value ? Json(std::llround(*value)) : Json(0);
                                   };
                                   put("speed_bps", progress.speed_bps);
                                   put("downloaded_bytes", progress.downloaded_bytes);
                                   put("total_bytes", progress.total_bytes);
                                   put("eta", progress.eta);
                                   events.emit("job_progress", fields);
                                 }));
  }

  events.progress("downloading", 50, "Reading the video.");
  const MediaInfo media = TRY(probe_media(runner, ffprobe, source.path));
  events.progress("downloading", 100, "The video is ready.");
  events.emit("source_ready", {{"source_path", source.path},
                               {"source_width", media.width},
                               {"source_height", media.height},
                               {"source_quality", quality_label(media.width, media.height)},
                               {"title", source.title},
                               {"temporary", source.temporary},
                               {"duration", round_ms(media.duration)}});

  if (media.duration + 1e-3 < settings.clip_seconds)
    // Indonesian like the interface, and worded so the queue does not retry it.
    return fail("Durasi video " + display_to_string(round_ms(media.duration)) +
                " detik lebih pendek dari satu klip " + display_to_string(settings.clip_seconds) + " detik.");

  // The result folder comes before the long work, so an unwritable output fails at once.
  ResultFolder result = TRY(ResultFolder::create(*args.output_dir, events.job_id()));

  std::vector<Moment> moments;
  if (media.has_audio) {
    StageProgress stage(events, "extracting_audio", 5);
    stage.report(0, "Measuring how loud the video is.");
    const auto levels = TRY(measure_loudness(runner, ffmpeg, source.path, [&](double seconds) {
      stage.report(std::min(99.0, seconds / media.duration * 100.0), "Measuring how loud the video is.");
    }));
    stage.report(100, "Loudness measured.");
    events.progress("selecting_clips", 0, "Choosing the loudest moments.");
    moments = choose_loudest_windows(levels, media.duration, settings.clip_seconds, settings.clip_count);
  } else {
    events.warning("The video has no sound; its clips are spread evenly over it.");
    events.progress("selecting_clips", 0, "Choosing moments.");
    moments = spread_windows(media.duration, settings.clip_seconds, settings.clip_count);
  }
  if (moments.empty()) return fail("No clip fits in this video.");
  if (static_cast<int>(moments.size()) < settings.clip_count)
    events.warning("Only " + std::to_string(moments.size()) + " of the " + std::to_string(settings.clip_count) +
                   " clips fit in this video without overlapping.");
  events.activity("selecting_clips", "Chose " + std::to_string(moments.size()) + " moments.");
  events.progress("selecting_clips", 100, "Moments chosen.");

  const int total = static_cast<int>(moments.size());
  std::vector<RenderedClip> rendered;
  for (int i = 0; i < total; ++i) {
    const int clip = i + 1;
    const Moment& moment = moments[static_cast<std::size_t>(i)];
    const std::string label = "Rendering clip " + std::to_string(clip) + " of " + std::to_string(total) + ".";
    int last_step = -1;
    auto report = [&](double percent) {
      const int step = static_cast<int>(std::floor(percent));
      if (step <= last_step) return;
      last_step = step;
      events.emit("clip_progress", {{"clip", clip}, {"total_clips", total}, {"stage", "rendering"},
                                    {"progress", step}, {"message", label}});
      events.progress("rendering", (i + percent / 100.0) / total * 100.0, label);
    };
    report(0);
    CutRequest cut;
    cut.source = source.path;
    cut.output = (result.partial() / clip_file_name(clip)).string();
    cut.start = moment.start;
    cut.duration = moment.end - moment.start;
    cut.ratio = settings.ratio;
    TRY_STATUS(cut_clip(runner, ffmpeg, cut, [&](double percent) { report(std::min(percent, 95.0)); }));
    TRY_STATUS(write_thumbnail(runner, ffmpeg, cut.output, cut.duration,
                               (result.partial() / thumbnail_file_name(clip)).string()));
    report(100);
    rendered.push_back({clip, moment});
  }
  if (runner.cancelled()) return fail(std::string(kToolCancelled));

  events.progress("saving", 0, "Saving the result.");
  const auto size = cropped_size(media, settings.ratio);
  const std::string created_at = now_iso8601();
  const fs::path folder = TRY(result.commit(source.title, [&](const fs::path& final_dir) {
    OrderedJson clips = OrderedJson::array();
    for (const auto& clip : rendered) clips.push_back(clip_record(clip, final_dir, settings, size));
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
        {"smart_layout", {{"category", "uncategorized"}, {"layout", "center_crop"}}},
        {"output_preset", settings.ratio.preset},
        {"output_ratio", settings.ratio.text()},
        {"clip_count", settings.clip_count},
        {"clip_duration", settings.clip_seconds},
        {"timing_mode", settings.timing_mode},
        {"analysis", {{"method", "loudness"}, {"ai", false}}},
        {"clips", clips},
    }));
  }));

  const fs::path metadata_path = folder / "metadata.json";
  for (const auto& clip : rendered) events.emit("clip_ready", clip_record(clip, folder, settings, size));
  events.emit("metadata_ready", {{"metadata_path", metadata_path.string()}});
  events.progress("saving", 100, "Result saved.");
  events.emit("job_completed", {{"stage", "completed"},
                                {"progress", 100},
                                {"output_dir", folder.string()},
                                {"metadata_path", metadata_path.string()},
                                {"message", "Created " + std::to_string(total) + (total == 1 ? " clip." : " clips.")}});
  return {};
}

}  // namespace

int run_clip_job(const WorkerArguments& args, ToolRunner& runner, EventWriter& events) {
  Status status;
  try {
    status = run_job(args, runner, events);
  } catch (const std::exception& error) {
    status = fail(std::string("Internal worker error: ") + error.what());
  }
  if (status) return 0;
  if (runner.cancelled()) {
    events.cancelled();
    return 0;
  }
  events.failed(status.error());
  return 1;
}

}  // namespace tarvoni::worker
