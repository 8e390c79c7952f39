#pragma once
// The stages of a clip job, in the order run_job takes them: settings (job_settings.hpp) ->
// source -> scan -> choose -> render -> record. Each stage reports its own events and answers
// what the next one needs; a failure ends the job with its message. The clips' preparations
// (clip_preparation.hpp) run beside the stages from the moment the source's sound is known.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "worker/ai/ai_analysis.hpp"
#include "worker/ai/ai_narration.hpp"
#include "worker/clip_job/clip_preparation.hpp"
#include "worker/clip_job/job_settings.hpp"
#include "worker/clip_job/result_folder.hpp"
#include "worker/clip_job/source_input.hpp"
#include "worker/common/tool_runner.hpp"
#include "worker/media/face_detection.hpp"
#include "worker/media/framing.hpp"
#include "worker/media/loudness.hpp"
#include "worker/media/loudness_parts.hpp"
#include "worker/media/media_probe.hpp"
#include "worker/protocol/event_writer.hpp"
#include "worker/protocol/worker_arguments.hpp"

namespace tarvoni::worker {

// What every stage works with: the command line, the tool runner, the event stream and the tools.
struct JobTools {
  const WorkerArguments& args;
  ToolRunner& runner;
  EventWriter& events;
  std::string ffmpeg;
  std::string ffprobe;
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

// Source: the local file or the downloaded (or prefetched) address, probed; "source_ready" sent.
// Its sound's decoding starts beside the probe, for the scan to take (or stop).
struct JobSource {
  SourceFile file;
  MediaInfo media;
  std::unique_ptr<SoundDecoding> sound;
};
Result<JobSource> open_source(const JobTools& job);

// Scan: the sound level second by second and where faces are (or the sampling that finds them,
// left to the choice).
// The framing falls back to a centre crop when no face detector can be loaded.
struct SourceLook {
  FramingChoice framing;
  std::optional<FaceDetector> detector;
  LoudnessTrack track;
  std::vector<FaceSample> faces;
  // When set, the faces are left to the choice, which searches the key frames of this sampling
  // only where a face can change it (choose_moments); `faces` then holds what it searched.
  std::optional<SamplingRequest> faces_by_choice;
  std::vector<Json> analysis_samples;  // for the editor's analysis window
};
// `sound_known` is called once the sound is measured, while the faces are still to be looked
// for (on a source whose faces are looked for near its sound only), with the look so far. With
// `faces_everywhere` (the AI service weighs the faces of the whole source), every key frame near
// the sound is searched; otherwise a source with sound leaves its faces to the choice.
Result<SourceLook> scan_job_source(const JobTools& job, const JobSettings& settings, const JobSource& source,
                                   const std::function<void(const SourceLook&)>& sound_known = {},
                                   bool faces_everywhere = false);

// The scan's face samples as the analysis file keeps them.
void keep_face_samples(SourceLook& look);

// Face presence per second of the source (0..1) from a scan.
std::vector<double> faces_per_second(const std::vector<FaceSample>& samples, double duration);

// Choose: the AI service's moments when it answered, else the moments of the sound and faces;
// their edges are moved onto shot changes by their preparations. A moment that cannot be heard is
// none, whoever chose it: the service's are dropped from `ai` with their fields, and when none of
// them is heard, `ai` becomes the local choice's fallback.
Result<std::vector<Moment>> choose_moments(const JobTools& job, const JobSettings& settings, const JobSource& source,
                                           SourceLook& look, AiAnalysis& ai);
// The moments the sound alone gives, before the faces are known: those chosen at last but for a
// face on screen that raises one moment over another.
std::vector<Moment> likely_moments(const JobSettings& settings, const JobSource& source, const LoudnessTrack& track);

// What the clips are prepared with once the scan knows the framing.
PreparationInputs preparation_inputs(const JobTools& job, const JobSettings& settings, const JobSource& source,
                                     const SourceLook& look);

struct RenderedVariant {
  OutputRatio ratio;
  std::string file;
  int width = 0;
  int height = 0;
};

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

// Render: every moment cut in every output ratio, with subtitles, logo, narration and thumbnail,
// into the result's partial folder; "clip_progress" events on the way. The moments are those
// given to `preparations` (choose), cut one after another as their preparations end; each
// clip's thumbnail is written beside the next cut.
Result<std::vector<RenderedClip>> render_clips(const JobTools& job, const JobSettings& settings,
                                               const JobSource& source, SourceLook& look, const AiAnalysis& ai,
                                               const std::vector<Moment>& moments, ClipPreparations& preparations,
                                               ClipNarrator& narrator, const ResultFolder& result);

// Record: the analysis file, metadata.json and the folder moved into place; "clip_ready",
// "metadata_ready" and "job_completed" sent.
Status record_result(const JobTools& job, const JobSettings& settings, const JobSource& source, SourceLook& look,
                     const AiAnalysis& ai, const std::vector<RenderedClip>& rendered, ResultFolder& result);

}  // namespace tarvoni::worker
