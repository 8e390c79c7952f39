#include "worker/clip_job/job_stages.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <utility>

#include "platform/atomic_file.hpp"
#include "worker/clip_job/moment_identity.hpp"
#include "worker/media/channel_name.hpp"
#include "worker/common/json_values.hpp"
#include "worker/media/clip_cutting.hpp"
#include "worker/media/loudness_normalisation.hpp"
#include "worker/media/mouth_motion.hpp"
#include "worker/media/render_settings.hpp"
#include "worker/media/sound_sync.hpp"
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

// How many clips' faces are sampled at a time, ahead of their cuts: a clip's sampling is mostly
// one thread (the decode and the search of each picture after the last), so the first clips are
// sampled side by side before the first cut, and later ones while earlier clips are cut.
constexpr std::size_t kClipsSampledAhead = 3;

// How often a clip's faces are sampled for its crop path.
constexpr double kFaceSamplesPerSecond = 4;

// The face samples and mouth motion of one clip, taken by a thread of their own with a tool runner
// of their own. A cascade is not safe to use from two threads at once, so a clip sampled beside
// another has a detector of its own (`own_detector`), loaded in that thread; else it uses
// `shared`, which nothing else uses meanwhile. A cancel of the job reaches the sampling through
// `take`, and a clip dropped unfinished (the job failed or was cancelled) is stopped and waited for.
class ClipFaces {
 public:
  ClipFaces(const std::string& ffmpeg, const FaceDetector& shared, bool own_detector, SamplingRequest request)
      : result_(
            std::async(std::launch::async, [this, ffmpeg, &shared, own_detector, request]() -> Result<FacesAndMouths> {
              std::optional<FaceDetector> own;
              if (own_detector) {
                const std::string cascade = TRY(find_face_cascade());
                own.emplace(TRY(FaceDetector::load(cascade)));
              }
              return sample_faces_and_mouths(runner_, ffmpeg, own ? *own : shared, request);
            })) {}
  ClipFaces(const ClipFaces&) = delete;
  ClipFaces& operator=(const ClipFaces&) = delete;
  ~ClipFaces() {
    if (result_.valid()) {
      runner_.cancel();
      result_.wait();
    }
  }
  // Waits for the samples; the job's runner cancelled meanwhile cancels the sampling.
  Result<FacesAndMouths> take(const ToolRunner& job) {
    while (result_.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
      if (job.cancelled()) runner_.cancel();
    return result_.get();
  }

 private:
  ToolRunner runner_;
  std::future<Result<FacesAndMouths>> result_;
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

Result<std::vector<RenderedClip>> render_clips(const JobTools& job, const JobSettings& settings,
                                               const JobSource& job_source, SourceLook& look, const AiAnalysis& ai,
                                               const std::vector<Moment>& moments, ClipNarrator& narrator,
                                               const ResultFolder& result) {
  const WorkerArguments& args = job.args;
  ToolRunner& runner = job.runner;
  EventWriter& events = job.events;
  const std::string& ffmpeg = job.ffmpeg;
  const SourceFile& source = job_source.file;
  const MediaInfo& media = job_source.media;
  const FramingChoice& framing = look.framing;
  const std::optional<FaceDetector>& detector = look.detector;
  std::vector<Json>& analysis_samples = look.analysis_samples;
  const bool subtitles_wanted = settings.subtitle_mode != "off";
  const int total = static_cast<int>(moments.size());
  const std::string fonts = caption_fonts_dir();
  ChannelNameFile channel_name_file(result.partial() / ".channel-name.txt");
  const bool even_loudness = media.has_audio && flag_or(settings.options, "audio_enhance", true);
  // Faces are sampled up to kClipsSampledAhead clips ahead of the cuts; the first of them uses the
  // scan's detector.
  const bool follow = framing.kind == FramingKind::FollowFace && detector.has_value();
  auto sampling = [&](const Moment& moment) {
    SamplingRequest request;
    request.source = source.path;
    request.source_width = media.width;
    request.source_height = media.height;
    request.start = moment.start;
    request.duration = moment.end - moment.start;
    request.per_second = kFaceSamplesPerSecond;
    return request;
  };
  std::deque<std::unique_ptr<ClipFaces>> sampled_ahead;  // clip i's faces at the front while clip i is next
  int sampled_to = 0;                                    // the clips whose sampling has started
  auto sample_ahead = [&] {
    for (; follow && sampled_to < total && sampled_ahead.size() < kClipsSampledAhead; ++sampled_to)
      sampled_ahead.push_back(std::make_unique<ClipFaces>(ffmpeg, *detector, sampled_to > 0,
                                                          sampling(moments[static_cast<std::size_t>(sampled_to)])));
  };
  sample_ahead();
  std::vector<RenderedClip> rendered;
  for (int i = 0; i < total; ++i) {
    const int clip = i + 1;
    const Moment& moment = moments[static_cast<std::size_t>(i)];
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

    // The crop path of the main ratio; the other variants follow the same faces.
    std::vector<FaceSample> samples;
    MouthMotion mouths;         // who speaks, where there is more than one face to follow
    std::vector<double> sound;  // the sound's level over each sample's step, beside the mouths
    if (follow) {
      stage_word = "cropping";
      const std::unique_ptr<ClipFaces> faces = std::move(sampled_ahead.front());
      sampled_ahead.pop_front();
      FacesAndMouths sampled = TRY(faces->take(runner));
      if (runner.cancelled()) return fail(std::string(kToolCancelled));
      sample_ahead();
      samples = std::move(sampled.samples);
      mouths = std::move(sampled.mouths);
      if (!mouths.empty()) sound = sound_at_samples(look.track, samples, kFaceSamplesPerSecond);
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
      std::vector<double> sound_in_clip;
      for (std::size_t k = 0; k < samples.size(); ++k)
        if (auto time = clip_time_of(kept, samples[k].time)) {
          samples[k].time = *time;
          in_clip.push_back(std::move(samples[k]));
          if (k < mouths.size()) mouths_in_clip.push_back(std::move(mouths[k]));
          if (k < sound.size()) sound_in_clip.push_back(sound[k]);
        }
      samples = std::move(in_clip);
      if (!mouths.empty()) mouths = std::move(mouths_in_clip);
      if (!sound.empty()) sound = std::move(sound_in_clip);
    }

    if (subtitles_wanted) {
      done.cues = cues_in_range(settings.cues, moment.start, moment.end);
    }

    // The stretches the clip keeps, in seconds from its start; none when it keeps the whole range.
    std::vector<KeptSpan> kept_in_read;
    for (const KeptSpan& span : moment.kept)
      kept_in_read.push_back({span.start - moment.start, span.end - moment.start});

    // "Audio enhancement" evens the clips' loudness out: every variant takes the one measure, of
    // the sound the clip keeps.
    std::string audio_filter;
    if (even_loudness)
      audio_filter =
          TRY(even_loudness_filter(runner, ffmpeg, source.path, moment.start, duration, kept_in_read)).value_or("");

    std::vector<OutputRatio> ratios = {settings.ratio};
    ratios.insert(ratios.end(), settings.extra_ratios.begin(), settings.extra_ratios.end());
    for (std::size_t v = 0; v < ratios.size(); ++v) {
      const OutputRatio& ratio = ratios[v];
      const CropSize crop = crop_size(media.width, media.height, ratio, framing.zoom);
      std::vector<CropKey> path;
      if (framing.kind == FramingKind::FollowFace)
        path = plan_crop_path(samples, media.width, media.height, crop, {}, mouths, sound);
      else
        path = {fixed_crop(media.width, media.height, crop, framing.pan_x, framing.pan_y)};
      const auto [width, height] = output_size(media.width, media.height, ratio, settings.render);
      RenderedVariant variant{ratio, v == 0 ? clip_file_name(clip) : variant_file_name(clip, ratio), width, height};

      CutRequest cut;
      cut.source = source.path;
      cut.output = (result.partial() / variant.file).string();
      cut.start = moment.start;
      cut.duration = duration;
      cut.kept = kept_in_read;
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
        TRY_STATUS(write_thumbnail(runner, ffmpeg, cut.output, cut_seconds(cut),
                                   (result.partial() / thumbnail_file_name(clip)).string()));
      }
      done.variants.push_back(std::move(variant));
    }
    if (auto review = narrator.review(clip)) done.ai_fields["narration_review"] = *review;
    report(100);
    rendered.push_back(std::move(done));
  }
  if (runner.cancelled()) return fail(std::string(kToolCancelled));
  return rendered;
}

}  // namespace tarvoni::worker
