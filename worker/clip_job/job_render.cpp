#include "worker/clip_job/job_stages.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

#include "platform/atomic_file.hpp"
#include "worker/clip_job/moment_identity.hpp"
#include "worker/media/channel_name.hpp"
#include "worker/common/json_values.hpp"
#include "worker/media/clip_cutting.hpp"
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

// How many clips are cut at a time: a cut (its decode, filters, subtitles and encoder) keeps
// about this many cores busy while it encodes, less at its start and its end (ffmpeg's start, the
// seek, the encoder's last frames), so the cores are counted up: the next clip is cut beside it
// where the cores allow, and its thumbnail written beside the next cut. At least two: a clip's
// thumbnail is always written beside the next clip's cut.
constexpr unsigned kCoresPerCut = 3;

std::size_t cuts_at_once() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::max(2u, (cores + kCoresPerCut - 1) / kCoresPerCut);
}

// How often a wait for a cut looks whether the job was cancelled meanwhile.
constexpr auto kCutCancelPoll = std::chrono::milliseconds(50);

// The channel name's text files for drawtext (one a cut: clips cut side by side may differ in
// size), in the partial result folder while the clips are cut and gone before the folder is
// committed; a failed job's partial folder goes whole.
class ChannelNameFiles {
 public:
  explicit ChannelNameFiles(fs::path folder) : folder_(std::move(folder)) {}
  ChannelNameFiles(const ChannelNameFiles&) = delete;
  ChannelNameFiles& operator=(const ChannelNameFiles&) = delete;
  ~ChannelNameFiles() {
    std::error_code ignored;
    for (const auto& path : written_) fs::remove(path, ignored);
  }
  Result<std::string> write(const std::string& name, const std::string& text) {
    const fs::path path = folder_ / (".channel-name-" + name + ".txt");
    {
      const std::lock_guard lock(mutex_);
      written_.push_back(path);
    }
    TRY_STATUS(platform::write_file_atomic(path, text));
    return path.string();
  }

 private:
  fs::path folder_;
  std::mutex mutex_;
  std::vector<fs::path> written_;
};

// "clip_progress" of each clip and the "rendering" progress of them all, from whichever thread
// cuts a clip: the stage's share is the clips' shares added up.
class RenderProgress {
 public:
  RenderProgress(EventWriter& events, int total)
      : events_(events),
        total_(total),
        percents_(static_cast<std::size_t>(total), 0.0),
        last_steps_(static_cast<std::size_t>(total), -1) {}
  void report(int clip, double percent, std::string_view stage_word) {
    const std::lock_guard lock(mutex_);
    const auto index = static_cast<std::size_t>(clip - 1);
    const int step = static_cast<int>(std::floor(percent));
    if (step <= last_steps_[index]) return;
    last_steps_[index] = step;
    percents_[index] = percent;
    const std::string label = "Merender klip " + std::to_string(clip) + " dari " + std::to_string(total_) + ".";
    events_.emit(
        "clip_progress",
        {{"clip", clip}, {"total_clips", total_}, {"stage", stage_word}, {"progress", step}, {"message", label}});
    double done = 0;
    for (const double share : percents_) done += share;
    events_.progress("rendering", done / total_, label);
  }

 private:
  EventWriter& events_;
  int total_;
  std::mutex mutex_;
  std::vector<double> percents_;
  std::vector<int> last_steps_;
};

// What every clip's cut is made with.
struct CutContext {
  const JobSettings& settings;
  const SourceFile& source;
  const MediaInfo& media;
  const FramingChoice& framing;
  const std::string& ffmpeg;
  const std::string& fonts;
  const ResultFolder& result;
  ChannelNameFiles& channel_names;
  ClipNarrator& narrator;
  RenderProgress& progress;
  bool logo_found = false;
};

// A clip whose moment, faces, cues and loudness are known, cut in every output ratio (with its
// subtitles, channel name, logo and narration) and its thumbnail written, by `runner`.
Status cut_clip_variants(const CutContext& context, RenderedClip& done, const std::vector<FaceSample>& samples,
                         const MouthMotion& mouths, const std::vector<double>& sound, const std::string& audio_filter,
                         ToolRunner& runner) {
  const JobSettings& settings = context.settings;
  const MediaInfo& media = context.media;
  const FramingChoice& framing = context.framing;
  const fs::path partial = context.result.partial();
  const Moment& moment = done.moment;
  const int clip = done.clip;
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
    cut.source = context.source.path;
    cut.output = (partial / variant.file).string();
    cut.start = moment.start;
    cut.duration = moment.end - moment.start;  // of the source read
    cut.kept = kept_from(moment.kept, moment.start);
    cut.video_filter = framing_filter(framing, crop, path, width, height);
    cut.audio_filter = audio_filter;
    cut.encoder = encoder_arguments(settings.render);
    if (!settings.channel_name.empty()) {
      const ChannelNameLook name =
          channel_name_look(settings.channel_name, context.fonts, width, height, settings.logo_position);
      const std::string file_name = variant.file.substr(0, variant.file.size() - 4);
      cut.name_filter = channel_name_filter(name, TRY(context.channel_names.write(file_name, name.text)));
    }
    if (context.logo_found) {
      cut.logo = settings.logo;
      cut.logo_position = settings.logo_position;
      cut.logo_width = width / 6;  // a sixth of the picture's width
    }
    if (!done.cues.empty()) {
      const std::string ass_name = variant.file.substr(0, variant.file.size() - 4) + ".ass";
      const fs::path ass_path = partial / ass_name;
      TRY_STATUS(platform::write_file_atomic(
          ass_path, ass_document(cues_for_stretches(done.cues, kept_spans(moment)), settings.captions, width, height,
                                 settings.subtitle_display_mode)));
      cut.subtitles_filter = burn_in_filter(ass_path.string(), context.fonts);
      if (v == 0) done.subtitle_file = ass_name;
    }
    const double share = 75.0 / static_cast<double>(ratios.size());
    TRY_STATUS(cut_clip(runner, context.ffmpeg, cut, [&](double percent) {
      context.progress.report(clip, 20 + share * static_cast<double>(v) + share * std::min(percent, 99.0) / 100.0,
                              "rendering");
    }));
    if (context.narrator.wanted())
      context.narrator.narrate(clip, done.ai_fields.value("title", context.source.title), cut.output, media.has_audio);
    if (v == 0) {
      done.path = path;
      done.crop = crop;
      TRY_STATUS(write_thumbnail(runner, context.ffmpeg, cut.output, cut_seconds(cut),
                                 (partial / thumbnail_file_name(clip)).string()));
    }
    done.variants.push_back(std::move(variant));
  }
  if (auto review = context.narrator.review(clip)) done.ai_fields["narration_review"] = *review;
  context.progress.report(clip, 100, "rendering");
  return {};
}

// The clips being cut, each by a thread and a tool runner of its own, taken in their order. A
// cancel of the job reaches them through the waits; a cut dropped unfinished (the job failed or
// was cancelled) is stopped and waited for, so none writes into the partial result folder after
// the job has let it go.
class CutsBeside {
 public:
  explicit CutsBeside(std::size_t at_once) : at_once_(at_once) {}
  CutsBeside(const CutsBeside&) = delete;
  CutsBeside& operator=(const CutsBeside&) = delete;
  ~CutsBeside() {
    for (auto& cutting : cutting_) cutting->runner.cancel();
    for (auto& cutting : cutting_) cutting->done.wait();
  }
  // Starts `cut` (given the runner to use) once fewer than the bound are cut; a cut that ended
  // meanwhile is taken into `rendered`.
  Status start(std::function<Result<RenderedClip>(ToolRunner&)> cut, const ToolRunner& job,
               std::vector<RenderedClip>& rendered) {
    while (cutting_.size() >= at_once_) rendered.push_back(TRY(finish_oldest(job)));
    auto cutting = std::make_unique<Cutting>();
    cutting->done =
        std::async(std::launch::async, [runner = &cutting->runner, cut = std::move(cut)] { return cut(*runner); });
    cutting_.push_back(std::move(cutting));
    return {};
  }
  // Waits for every cut started, in order.
  Status finish(const ToolRunner& job, std::vector<RenderedClip>& rendered) {
    while (!cutting_.empty()) rendered.push_back(TRY(finish_oldest(job)));
    return {};
  }

 private:
  struct Cutting {
    ToolRunner runner;
    std::future<Result<RenderedClip>> done;
  };
  Result<RenderedClip> finish_oldest(const ToolRunner& job) {
    Cutting& oldest = *cutting_.front();
    while (oldest.done.wait_for(kCutCancelPoll) != std::future_status::ready)
      if (job.cancelled())
        for (auto& cutting : cutting_) cutting->runner.cancel();
    Result<RenderedClip> clip = oldest.done.get();
    cutting_.pop_front();
    return clip;
  }

  std::size_t at_once_;
  std::deque<std::unique_ptr<Cutting>> cutting_;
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
  inputs.samplings_at_once = samplings_at_once();
  return inputs;
}

Result<std::vector<RenderedClip>> render_clips(const JobTools& job, const JobSettings& settings,
                                               const JobSource& job_source, SourceLook& look, const AiAnalysis& ai,
                                               const std::vector<Moment>& moments, ClipPreparations& preparations,
                                               ClipNarrator& narrator, const ResultFolder& result) {
  const WorkerArguments& args = job.args;
  ToolRunner& runner = job.runner;
  EventWriter& events = job.events;
  const SourceFile& source = job_source.file;
  const FramingChoice& framing = look.framing;
  std::vector<Json>& analysis_samples = look.analysis_samples;
  const bool subtitles_wanted = settings.subtitle_mode != "off";
  const int total = static_cast<int>(moments.size());
  const std::string fonts = caption_fonts_dir();
  ChannelNameFiles channel_names(result.partial());
  RenderProgress progress(events, total);
  CutContext context{settings, source, job_source.media, framing,  job.ffmpeg,
                     fonts,    result, channel_names,    narrator, progress};
  if (!settings.logo.empty()) {
    std::error_code error;
    context.logo_found = fs::is_regular_file(fs::symlink_status(settings.logo, error));
  }
  const bool follow = framing.kind == FramingKind::FollowFace && look.detector.has_value();
  // A narration speaks over its clip with the job's own tool runner: one clip at a time then.
  const std::size_t at_once = narrator.wanted() ? 1 : cuts_at_once();
  std::vector<RenderedClip> rendered;
  // The analysis file keeps the clips' samples in the order of the clips, whichever is cut first.
  std::vector<std::vector<Json>> clip_samples(moments.size());
  CutsBeside cuts(at_once);
  bool first_taken = true;
  // Each clip is cut as soon as its preparation has ended.
  while (const std::optional<std::size_t> next = preparations.next_ready(runner)) {
    const auto i = static_cast<int>(*next);
    const int clip = i + 1;
    progress.report(clip, 0, "rendering");
    // The moment on its shot edges, with its faces (the crop path of the main ratio; the other
    // variants follow the same faces) and its loudness measure.
    PreparedClip prepared = TRY(preparations.take(*next, runner));
    if (runner.cancelled()) return fail(std::string(kToolCancelled));
    RenderedClip done;
    done.clip = clip;
    done.moment = prepared.moment;
    const Moment& moment = done.moment;
    done.moment_id = moment_identity(args.url ? *args.url : source.path, moment.start);
    done.framing_used = framing.used;
    if (ai.applied)
      done.ai_fields = ai.clip_fields[static_cast<std::size_t>(i)];
    else if (ai.review)
      done.ai_fields["ai_review"] = *ai.review;

    std::vector<FaceSample> samples = std::move(prepared.samples);
    MouthMotion mouths = std::move(prepared.mouths);  // who speaks, where there is more than one face to follow
    std::vector<double> sound;                        // the sound's level over each sample's step, beside the mouths
    if (follow) {
      progress.report(clip, 20, "cropping");
      if (!mouths.empty()) sound = sound_at_samples(look.track, samples, kFaceSamplesPerSecond);
      for (const auto& sample : samples) {
        Json entry = face_sample_json(sample);
        entry["kind"] = "faces";
        clip_samples[*next].push_back(std::move(entry));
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
    if (subtitles_wanted) done.cues = cues_in_range(settings.cues, moment.start, moment.end);
    if (first_taken && !settings.logo.empty() && !context.logo_found)
      events.warning("Logo brand tidak ditemukan: " + settings.logo);
    first_taken = false;

    TRY_STATUS(cuts.start(
        [&context, done = std::move(done), samples = std::move(samples), mouths = std::move(mouths),
         sound = std::move(sound),
         audio_filter = std::move(prepared.audio_filter)](ToolRunner& cut_runner) mutable -> Result<RenderedClip> {
          TRY_STATUS(cut_clip_variants(context, done, samples, mouths, sound, audio_filter, cut_runner));
          return std::move(done);
        },
        runner, rendered));
  }
  TRY_STATUS(cuts.finish(runner, rendered));
  if (runner.cancelled()) return fail(std::string(kToolCancelled));
  std::ranges::sort(rendered, {}, &RenderedClip::clip);
  for (std::vector<Json>& samples : clip_samples)
    analysis_samples.insert(analysis_samples.end(), std::make_move_iterator(samples.begin()),
                            std::make_move_iterator(samples.end()));
  return rendered;
}

}  // namespace tarvoni::worker
