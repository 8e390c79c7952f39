#include "worker/clip_job/clip_job.hpp"

#include <chrono>
#include <filesystem>
#include <optional>

#include "worker/clip_job/highlight_reel.hpp"
#include "worker/clip_job/job_stages.hpp"
#include "worker/common/time_text.hpp"

namespace tarvoni::worker {

namespace fs = std::filesystem;

namespace {

// The user's AI service, when the host handed its configuration over.
std::optional<AiClient> job_ai_client(const ControlReader* control) {
  std::optional<AiClient> client;
  if (auto config = control ? control->ai_config(std::chrono::seconds(5)) : std::nullopt)
    if (auto service = ai_service_config(*config)) client.emplace(*service);
  return client;
}

Status run_job(const WorkerArguments& args, ToolRunner& runner, EventWriter& events, const ControlReader* control) {
  JobSettings settings = TRY(read_settings(args));
  if (args.highlight_reel) return run_highlight_reel(args, runner, events);
  if (!args.output_dir || args.output_dir->empty())
    return fail(ErrorCode::invalid_input, "Folder output tidak valid: tidak diberikan.");
  if (args.url.has_value() == args.input_path.has_value())
    return fail(ErrorCode::invalid_input, "Sumber tidak valid: berikan tepat satu dari --url atau --input-path.");

  events.emit("job_started", {{"stage", "validating_url"}, {"message", "Memeriksa sumber."}});
  events.progress("validating_url", 0, "Memeriksa sumber.");
  const JobTools job{args, runner, events, TRY(resolve_tool(args.ffmpeg, "ffmpeg", "ffmpeg")),
                     TRY(resolve_tool(args.ffprobe, "ffprobe", "ffmpeg"))};
  const JobSource source = TRY(open_source(job));
  const MediaInfo& media = source.media;
  // A clip follows its moment down to the shortest length; a live hook's clip is never shorter
  // than the clip length.
  const double one_clip = settings.lengthen_before ? settings.clip_seconds : settings.shortest;
  if (media.duration + 1e-3 < one_clip)
    // Indonesian like the interface; the code tells the queue not to try it again.
    return fail(ErrorCode::invalid_input, "Durasi video " + display_to_string(round_ms(media.duration)) +
                                              " detik lebih pendek dari satu klip " + display_to_string(one_clip) +
                                              " detik.");

  // The result folder comes before the long work, so an unwritable output fails at once.
  ResultFolder result = TRY(ResultFolder::create(*args.output_dir, events.job_id()));
  // The user's AI service, when configured: transcript, and the clips chosen and titled; it weighs
  // the faces of the whole source, which the local choice looks for only where they can change it.
  std::optional<AiClient> ai_client = job_ai_client(control);
  // The clips are prepared from the moment the sound is known (their moments guessed from it)
  // while the faces of the source are still looked for; a guess the faces change is dropped.
  std::optional<ClipPreparations> preparations;
  SourceLook look = TRY(scan_job_source(
      job, settings, source,
      [&](const SourceLook& sound_known) {
        preparations.emplace(preparation_inputs(job, settings, source, sound_known));
        preparations->guess(likely_moments(settings, source, sound_known.track));
      },
      ai_client.has_value()));
  if (!preparations) preparations.emplace(preparation_inputs(job, settings, source, look));

  AiAnalysis ai;
  const bool subtitles_wanted = settings.subtitle_mode != "off";
  const std::string work_folder = args.temp_dir && !args.temp_dir->empty() ? *args.temp_dir : result.partial().string();
  if (ai_client) {
    AiAnalysisInput input{job.ffmpeg,          source.file.path,
                          media.duration,      media.has_audio,
                          &look.track,         faces_per_second(look.faces, media.duration),
                          settings.clip_count, settings.clip_seconds,
                          settings.options,    subtitles_wanted && settings.cues.empty(),
                          work_folder};
    ai = run_ai_analysis(*ai_client, input, runner, events);
    if (runner.cancelled()) return fail(std::string(kToolCancelled));
    if (settings.cues.empty()) settings.cues = ai.cues;
  }
  ClipNarrator narrator(settings.options, ai_client ? &*ai_client : nullptr, runner, job.ffmpeg,
                        (fs::path(work_folder) / ("narration-" + events.job_id())).string());

  const std::vector<Moment> moments = TRY(choose_moments(job, settings, source, look, ai));
  preparations->choose(moments);
  if (subtitles_wanted && settings.cues.empty())
    events.warning("Subtitle membutuhkan layanan AI untuk transkripsi; klip dibuat tanpa subtitle.");
  if (!settings.render.note.empty()) events.warning(settings.render.note);
  const std::vector<RenderedClip> rendered =
      TRY(render_clips(job, settings, source, look, ai, moments, *preparations, narrator, result));
  return record_result(job, settings, source, look, ai, rendered, result);
}

}  // namespace

int run_clip_job(const WorkerArguments& args, ToolRunner& runner, EventWriter& events, const ControlReader* control) {
  Status status;
  try {
    status = run_job(args, runner, events, control);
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
