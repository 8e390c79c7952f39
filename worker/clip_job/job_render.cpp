#include "worker/clip_job/job_stages.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "platform/atomic_file.hpp"
#include "worker/clip_job/moment_identity.hpp"
#include "worker/media/channel_name.hpp"
#include "worker/common/json_values.hpp"
#include "worker/media/clip_cutting.hpp"
#include "worker/media/render_settings.hpp"
#include "worker/media/subtitles.hpp"

namespace tarvoni::worker {

namespace fs = std::filesystem;

namespace {

std::string variant_file_name(int clip, const OutputRatio& ratio) {
  std::string name = clip_file_name(clip);
  std::string tag = ratio.text();
  for (auto& c : tag)
    if (c == ':') c = 'x';
  return name.substr(0, name.size() - 4) + "-" + tag + ".mp4";
}

// A clip's thumbnail is taken from its cut file while the next clip is cut, by a thread and a
// tool runner of its own: at most this share of the cores' count at a time (the cut uses them
// all), and at least one.
constexpr unsigned kCoresPerThumbnail = 4;

// The thumbnails being written beside the cuts. A cancel of the job reaches them through the
// waits; one dropped unfinished (the job failed or was cancelled) is stopped and waited for, so
// none writes into the partial result folder after the job has let it go.
class ThumbnailsBeside {
 public:
  ThumbnailsBeside() : at_once_(std::max(1u, std::thread::hardware_concurrency() / kCoresPerThumbnail)) {}
  ThumbnailsBeside(const ThumbnailsBeside&) = delete;
  ThumbnailsBeside& operator=(const ThumbnailsBeside&) = delete;
  ~ThumbnailsBeside() {
    for (auto& thumbnail : writing_) thumbnail->runner.cancel();
    for (auto& thumbnail : writing_) thumbnail->written.wait();
  }
  // Starts the thumbnail of a cut clip, once fewer than the bound are written.
  Status write(const std::string& ffmpeg, const std::string& clip, double clip_seconds, const std::string& output,
               const ToolRunner& job) {
    while (writing_.size() >= at_once_) TRY_STATUS(finish_oldest(job));
    auto thumbnail = std::make_unique<Thumbnail>();
    thumbnail->written =
        std::async(std::launch::async, [runner = &thumbnail->runner, ffmpeg, clip, clip_seconds, output] {
          return write_thumbnail(*runner, ffmpeg, clip, clip_seconds, output);
        });
    writing_.push_back(std::move(thumbnail));
    return {};
  }
  // Waits for every thumbnail started.
  Status finish(const ToolRunner& job) {
    while (!writing_.empty()) TRY_STATUS(finish_oldest(job));
    return {};
  }

 private:
  struct Thumbnail {
    ToolRunner runner;
    std::future<Status> written;
  };
  Status finish_oldest(const ToolRunner& job) {
    Thumbnail& oldest = *writing_.front();
    while (oldest.written.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
      if (job.cancelled()) oldest.runner.cancel();
    const Status status = oldest.written.get();
    writing_.pop_front();
    return status;
  }

  std::size_t at_once_;
  std::deque<std::unique_ptr<Thumbnail>> writing_;
};

// The channel name's text file for drawtext, in the partial result folder while the clips are cut
// (each ratio's lines written before its cut) and gone before the folder is committed; a failed
// job's partial folder goes whole.
class ChannelNameFile {
 public:
  explicit ChannelNameFile(fs::path path) : path_(std::move(path)) {}
  ChannelNameFile(const ChannelNameFile&) = delete;
  ChannelNameFile& operator=(const ChannelNameFile&) = delete;
  ~ChannelNameFile() {
    std::error_code ignored;
    if (written_) fs::remove(path_, ignored);
  }
  Result<std::string> write(const std::string& text) {
    TRY_STATUS(platform::write_file_atomic(path_, text));
    written_ = true;
    return path_.string();
  }

 private:
  fs::path path_;
  bool written_ = false;
};

}  // namespace

PreparationInputs preparation_inputs(const JobTools& job, const JobSettings& settings, const JobSource& job_source,
                                     const SourceLook& look) {
  PreparationInputs inputs;
  inputs.ffmpeg = job.ffmpeg;
  inputs.source = job_source.file.path;
  inputs.source_width = job_source.media.width;
  inputs.source_height = job_source.media.height;
  inputs.shortest = settings.lengthen_before ? settings.clip_seconds : settings.shortest;
  inputs.follow_faces = look.framing.kind == FramingKind::FollowFace && look.detector.has_value();
  // "Audio enhancement" evens the clips' loudness out: every variant takes the one measure.
  inputs.even_loudness = job_source.media.has_audio && flag_or(settings.options, "audio_enhance", true);
  return inputs;
}

Result<std::vector<RenderedClip>> render_clips(const JobTools& job, const JobSettings& settings,
                                               const JobSource& job_source, SourceLook& look, const AiAnalysis& ai,
                                               const std::vector<Moment>& moments, ClipPreparations& preparations,
                                               ClipNarrator& narrator, const ResultFolder& result) {
  const WorkerArguments& args = job.args;
  ToolRunner& runner = job.runner;
  EventWriter& events = job.events;
  const std::string& ffmpeg = job.ffmpeg;
  const SourceFile& source = job_source.file;
  const MediaInfo& media = job_source.media;
  const FramingChoice& framing = look.framing;
  std::vector<Json>& analysis_samples = look.analysis_samples;
  const bool subtitles_wanted = settings.subtitle_mode != "off";
  const int total = static_cast<int>(moments.size());
  const std::string fonts = caption_fonts_dir();
  ChannelNameFile channel_name_file(result.partial() / ".channel-name.txt");
  const bool follow = framing.kind == FramingKind::FollowFace && look.detector.has_value();
  ThumbnailsBeside thumbnails;
  std::vector<RenderedClip> rendered;
  for (int i = 0; i < total; ++i) {
    const int clip = i + 1;
    const std::string label = "Merender klip " + std::to_string(clip) + " dari " + std::to_string(total) + ".";
    int last_step = -1;
    std::string stage_word = "rendering";
    auto report = [&](double percent) {
      const int step = static_cast<int>(std::floor(percent));
      if (step <= last_step) return;
      last_step = step;
      events.emit(
          "clip_progress",
          {{"clip", clip}, {"total_clips", total}, {"stage", stage_word}, {"progress", step}, {"message", label}});
      events.progress("rendering", (i + percent / 100.0) / total * 100.0, label);
    };
    report(0);
    // The moment on its shot edges, with its faces (the crop path of the main ratio; the other
    // variants follow the same faces) and its loudness measure.
    if (follow) stage_word = "cropping";
    PreparedClip prepared = TRY(preparations.take(static_cast<std::size_t>(i), runner));
    if (runner.cancelled()) return fail(std::string(kToolCancelled));
    const Moment& moment = prepared.moment;
    RenderedClip done;
    done.clip = clip;
    done.moment = moment;
    done.moment_id = moment_identity(args.url ? *args.url : source.path, moment.start);
    done.framing_used = framing.used;
    if (ai.applied)
      done.ai_fields = ai.clip_fields[static_cast<std::size_t>(i)];
    else if (ai.review)
      done.ai_fields["ai_review"] = *ai.review;
    const double duration = moment.end - moment.start;  // of the source read

    std::vector<FaceSample> samples = std::move(prepared.samples);
    MouthMotion mouths = std::move(prepared.mouths);  // who speaks, where there is more than one face to follow
    if (follow) {
      report(20);
      for (const auto& sample : samples) {
        Json entry = face_sample_json(sample);
        entry["kind"] = "faces";
        analysis_samples.push_back(std::move(entry));
      }
      // The samples in the clip's own time; those in what a joined clip leaves out go.
      const std::vector<KeptSpan> kept = kept_spans(moment);
      std::vector<FaceSample> in_clip;
      MouthMotion mouths_in_clip;
      for (std::size_t k = 0; k < samples.size(); ++k)
        if (auto time = clip_time_of(kept, samples[k].time)) {
          samples[k].time = *time;
          in_clip.push_back(std::move(samples[k]));
          if (k < mouths.size()) mouths_in_clip.push_back(std::move(mouths[k]));
        }
      samples = std::move(in_clip);
      if (!mouths.empty()) mouths = std::move(mouths_in_clip);
    }

    if (subtitles_wanted) {
      done.cues = cues_in_range(settings.cues, moment.start, moment.end);
    }

    const std::string& audio_filter = prepared.audio_filter;

    std::vector<OutputRatio> ratios = {settings.ratio};
    ratios.insert(ratios.end(), settings.extra_ratios.begin(), settings.extra_ratios.end());
    for (std::size_t v = 0; v < ratios.size(); ++v) {
      const OutputRatio& ratio = ratios[v];
      const CropSize crop = crop_size(media.width, media.height, ratio, framing.zoom);
      std::vector<CropKey> path;
      if (framing.kind == FramingKind::FollowFace)
        path = plan_crop_path(samples, media.width, media.height, crop, {}, mouths);
      else
        path = {fixed_crop(media.width, media.height, crop, framing.pan_x, framing.pan_y)};
      const auto [width, height] = output_size(media.width, media.height, ratio, settings.render);
      RenderedVariant variant{ratio, v == 0 ? clip_file_name(clip) : variant_file_name(clip, ratio), width, height};

      CutRequest cut;
      cut.source = source.path;
      cut.output = (result.partial() / variant.file).string();
      cut.start = moment.start;
      cut.duration = duration;
      for (const KeptSpan& span : moment.kept) cut.kept.push_back({span.start - moment.start, span.end - moment.start});
      cut.video_filter = framing_filter(framing, crop, path, width, height);
      cut.audio_filter = audio_filter;
      cut.encoder = encoder_arguments(settings.render);
      if (!settings.channel_name.empty()) {
        const ChannelNameLook name =
            channel_name_look(settings.channel_name, fonts, width, height, settings.logo_position);
        cut.name_filter = channel_name_filter(name, TRY(channel_name_file.write(name.text)));
      }
      if (!settings.logo.empty()) {
        std::error_code error;
        if (fs::is_regular_file(fs::symlink_status(settings.logo, error))) {
          cut.logo = settings.logo;
          cut.logo_position = settings.logo_position;
          cut.logo_width = width / 6;  // a sixth of the picture's width
        } else if (i == 0 && v == 0) {
          events.warning("Logo brand tidak ditemukan: " + settings.logo);
        }
      }
      if (!done.cues.empty()) {
        stage_word = "subtitling";
        const std::string ass_name = variant.file.substr(0, variant.file.size() - 4) + ".ass";
        const fs::path ass_path = result.partial() / ass_name;
        TRY_STATUS(platform::write_file_atomic(
            ass_path, ass_document(cues_for_stretches(done.cues, kept_spans(moment)), settings.captions, width, height,
                                   settings.subtitle_display_mode)));
        cut.subtitles_filter = burn_in_filter(ass_path.string(), fonts);
        if (v == 0) done.subtitle_file = ass_name;
      }
      stage_word = "rendering";
      const double share = 75.0 / static_cast<double>(ratios.size());
      TRY_STATUS(cut_clip(runner, ffmpeg, cut, [&](double percent) {
        report(20 + share * static_cast<double>(v) + share * std::min(percent, 99.0) / 100.0);
      }));
      if (narrator.wanted())
        narrator.narrate(clip, done.ai_fields.value("title", source.title), cut.output, media.has_audio);
      if (v == 0) {
        done.path = path;
        done.crop = crop;
        TRY_STATUS(thumbnails.write(ffmpeg, cut.output, cut_seconds(cut),
                                    (result.partial() / thumbnail_file_name(clip)).string(), runner));
      }
      done.variants.push_back(std::move(variant));
    }
    if (auto review = narrator.review(clip)) done.ai_fields["narration_review"] = *review;
    report(100);
    rendered.push_back(std::move(done));
  }
  TRY_STATUS(thumbnails.finish(runner));
  if (runner.cancelled()) return fail(std::string(kToolCancelled));
  return rendered;
}

}  // namespace tarvoni::worker
