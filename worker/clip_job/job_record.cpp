/*
 * Turns the finished clips into JSON and announces them. The analysis samples go to a file of
 * their own if there are any and a temp folder is set. The commit of the result folder then builds
 * the metadata from one record per clip. Only after that commit succeeds are the same records sent
 * as events, so a listener hears of no clip whose folder failed to commit.
 */
#include "worker/clip_job/job_stages.hpp"

#include <cmath>
#include <filesystem>

#include "worker/clip_job/analysis_file.hpp"
#include "worker/clip_job/job_options.hpp"
#include "worker/common/time_text.hpp"
#include "worker/media/render_settings.hpp"
#include "worker/media/subtitles.hpp"

namespace tarvoni::worker {

namespace fs = std::filesystem;

namespace {

// One clip as the clip_ready event and metadata.json describe it.
OrderedJson clip_record(const RenderedClip& rendered, const fs::path& folder, const JobSettings& settings,
                        const MediaInfo& media) {
  const Moment& m = rendered.moment;
  const std::string& moment_id = rendered.moment_id;
  // The list must hold at least one variant, since front() on an empty vector is undefined.
  // Rendering pushes the job's main ratio first, so this is the variant behind the record's
  // top-level path, width, height and ratio.
  const RenderedVariant& main = rendered.variants.front();
  // The stored path and crop were planned for the main ratio alone, so they don't describe the
  // crops of the other variants.
  const OrderedJson path = framing_path_record(rendered.path, rendered.crop, media.width, media.height);
  std::string text;
  Json cues = Json::array();
  for (const auto& cue : rendered.cues) {
    // The separator depends on the text gathered so far, so none leads: cues "Halo" and "semua"
    // give "Halo semua".
    text += (text.empty() ? "" : " ") + cue.text;
    cues.push_back(cue_json(cue));
  }
  OrderedJson reasons = OrderedJson::array({"loudness", "speech_activity"});
  // When the face detector fails to load, the scan sets the used framing to "center", so such a
  // job doesn't list faces as a reason.
  if (rendered.framing_used == "face") reasons.push_back("faces");
  if (m.boundary_confidence > 0) reasons.push_back("pause_boundaries");
  // Paths are joined with the folder passed in, so the caller decides which location the record
  // names. Scores and loudness are rounded to one decimal: 7.46 becomes 74.6, then 75, then 7.5.
  // The duration comes from kept_seconds rather than end minus start, because a joined clip leaves
  // out part of that range.
  OrderedJson record{
      {"clip", rendered.clip},
      {"path", (folder / main.file).string()},
      {"thumbnail_path", (folder / thumbnail_file_name(rendered.clip)).string()},
      {"start", round_ms(m.start)},
      {"end", round_ms(m.end)},
      {"duration", round_ms(kept_seconds(m))},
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
      {"render_backends",
       OrderedJson{
           {"decode", "cpu"},
           {"compose", "cpu"},
           {"overlay", settings.logo.empty() ? "none" : "cpu"},
           {"subtitle", rendered.cues.empty() ? "none" : "libass"},
           {"encode", "libx264"},
           {"cpu_stages", rendered.cues.empty() ? OrderedJson::array({"decode", "compose", "encode"})
                                                : OrderedJson::array({"decode", "compose", "subtitle", "encode"})}}},
  };
  if (!m.kept.empty()) {
    // A clip of joined passages: the stretches of the source it keeps, which a re-render keeps too.
    OrderedJson kept = OrderedJson::array();
    for (const KeptSpan& span : m.kept)
      kept.push_back(OrderedJson{{"start", round_ms(span.start)}, {"end", round_ms(span.end)}});
    // The key exists only for joined clips, so a reader has to accept its absence.
    record["kept_spans"] = kept;
  }
  // Assignment by key replaces a value already set above, and the keys written below replace these
  // in turn. Moving this loop changes which side wins when names collide.
  for (const auto& [key, value] : rendered.ai_fields.items()) record[key] = value;
  // The name is set only when the clip has cues, and it belongs to the main variant's subtitle
  // file.
  if (!rendered.subtitle_file.empty()) record["subtitle_path"] = (folder / rendered.subtitle_file).string();
  if (auto below = source_below_quality(media.width, media.height, main.ratio, settings.render))
    record["source_below_quality"] = *below;
  // The list includes the main variant as its first entry: a main ratio with one extra gives two
  // entries. With a single variant the key is left out.
  if (rendered.variants.size() > 1) {
    OrderedJson variants = OrderedJson::array();
    for (const auto& v : rendered.variants)
      variants.push_back(OrderedJson{{"output_ratio", v.ratio.text()},
                                     {"output_preset", v.ratio.preset},
                                     {"path", (folder / v.file).string()},
                                     {"width", v.width},
                                     {"height", v.height}});
    record["variants"] = variants;
  }
  return record;
}

}  // namespace

Status record_result(const JobTools& job, const JobSettings& settings, const JobSource& job_source, SourceLook& look,
                     const AiAnalysis& ai, const std::vector<RenderedClip>& rendered, ResultFolder& result) {
  const WorkerArguments& args = job.args;
  EventWriter& events = job.events;
  const SourceFile& source = job_source.file;
  const MediaInfo& media = job_source.media;
  // Read from the look, not from the settings: a failed detector load changes the kind, used and
  // note of the look's copy only.
  const FramingChoice& framing = look.framing;
  const int total = static_cast<int>(rendered.size());
  // The optional is tested before it is dereferenced. The samples come from the source scan and
  // from the clips' own face sampling, so a job without either writes no file.
  if (!look.analysis_samples.empty() && args.temp_dir && !args.temp_dir->empty()) {
    const fs::path file = analysis_file_for(source.path, *args.temp_dir);
    // The samples are moved out, so look.analysis_samples must not be relied on afterwards. A
    // failed write gives a warning and the job goes on.
    if (auto written = write_analysis_file(file, std::move(look.analysis_samples)); !written)
      events.warning("File analisis tidak dapat ditulis: " + written.error().message());
  }

  events.progress("saving", 0, "Menyimpan hasil.");
  const std::string created_at = now_iso8601();
  // Clips were rendered into the partial folder, so the records are built in a callback that
  // receives the final directory. An error from the commit ends the function here, before any of
  // the events below.
  const fs::path folder =
      TRY(result.commit(result_title(settings.options, source.title), [&](const fs::path& final_dir) {
        OrderedJson clips = OrderedJson::array();
        // Rendering sorted the clips by number, so the array keeps that order whichever cut
        // finished first.
        for (const auto& clip : rendered) clips.push_back(clip_record(clip, final_dir, settings, media));
        // Going through text turns the ordered document into the Json type. Without an input path
        // the URL is dereferenced, so one of the two must be set. The clip count is the setting,
        // while the clips array shows how many were made. Frame rates keep three decimals:
        // 29.97003 becomes 29.97.
        return Json::parse(to_compact_json(OrderedJson{
            {"job_id", events.job_id()},
            {"title", source.title},
            {"created_at", created_at},
            {"source_cache", source.path},
            {"source_original", args.input_path ? source.path : *args.url},
            {"source_temporary", source.temporary},
            {"source_metadata",
             {{"duration", round_ms(media.duration)},
              {"width", media.width},
              {"height", media.height},
              {"frame_rate", std::round(media.frame_rate * 1000) / 1000},
              {"has_audio", media.has_audio},
              {"quality", quality_label(media.width, media.height)}}},
            {"smart_layout",
             {{"category", "uncategorized"},
              {"layout", framing.kind == FramingKind::FollowFace ? "single_speaker"
                         : framing.kind == FramingKind::Fit      ? "gameplay_only"
                                                                 : "center_crop"}}},
            {"framing", {{"requested", framing.requested}, {"used", framing.used}, {"note", framing.note}}},
            {"render_quality", settings.render.quality},
            {"output_preset", settings.ratio.preset},
            {"output_ratio", settings.ratio.text()},
            {"clip_count", settings.clip_count},
            {"clip_duration", settings.clip_seconds},
            {"timing_mode", settings.timing_mode},
            // The job's caption look, which every later rendering of its clips keeps.
            {"options", caption_options(settings.options)},
            {"analysis",
             {{"method", ai.applied ? "llm+loudness+speech+faces" : "loudness+speech+faces"},
              {"ai", ai.applied},
              {"transcript", !ai.cues.empty()}}},
            {"clips", clips},
        }));
      }));

  const fs::path metadata_path = folder / "metadata.json";
  // The records are built afresh with the folder that the commit returned.
  for (const auto& clip : rendered) events.emit("clip_ready", clip_record(clip, folder, settings, media));
  events.emit("metadata_ready", {{"metadata_path", metadata_path.string()}});
  events.progress("saving", 100, "Hasil tersimpan.");
  // Sent last, after the clips and the metadata path, so a listener that stops at this event has
  // already received both.
  events.emit("job_completed", {{"stage", "completed"},
                                {"progress", 100},
                                {"output_dir", folder.string()},
                                {"metadata_path", metadata_path.string()},
                                {"message", std::to_string(total) + " klip selesai dibuat."}});
  return {};
}

}  // namespace tarvoni::worker
