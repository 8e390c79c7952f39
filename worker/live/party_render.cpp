#include "worker/live/party_render.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <set>

#include "app/output_naming.hpp"
#include "core/os_error.hpp"
#include "worker/common/json_values.hpp"
#include "worker/common/work_folder.hpp"
#include "worker/ai/ai_transcription.hpp"
#include "worker/live/party_layout.hpp"
#include "worker/media/render_settings.hpp"
#include "worker/media/subtitles.hpp"

namespace tarvoni::worker {

namespace fs = std::filesystem;

namespace {

constexpr int kFrameRate = 30;
// How much of a buffer's end is read for its last picture when it ends before a segment starts.
constexpr double kLastPictureSeconds = 1.0;

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

// The audio stream of a segment: its chosen primary, else its main source ("source"), else the
// stream of its first tile.
std::string audio_source(const Json& segment, const std::vector<PartyTile>& tiles,
                         const std::vector<std::string>& sources) {
  auto known = [&](const Json& id) {
    return id.is_string() && std::find(sources.begin(), sources.end(), id.get<std::string>()) != sources.end();
  };
  if (auto audio = segment.find("audio"); audio != segment.end() && audio->is_object())
    if (auto primary = audio->find("primary"); primary != audio->end() && known(*primary))
      return primary->get<std::string>();
  if (auto main = segment.find("source"); main != segment.end() && known(*main)) return main->get<std::string>();
  return tiles.front().stream;
}

// One ffmpeg run per segment: the streams' buffers from the segment's stream time, each scaled
// to cover its tile, laid over a black frame; the audio of one stream. Short buffers hold their
// last picture and fall silent, so every part has exactly the segment's length.
Result<void> render_segment(const PartyRenderRequest& request, ToolRunner& runner, const Json& segment,
                            double clip_start, double clip_end, const fs::path& part, int index) {
  const double length = clip_end - clip_start;
  auto tiles = party_segment_tiles(segment, request.source_ids);
  if (tiles.empty()) return fail("Segmen Party Clip tidak memiliki stream.");
  const std::string audio = audio_source(segment, tiles, request.source_ids);

  std::vector<std::string> argv{request.ffmpeg, "-hide_banner", "-nostdin", "-loglevel", "error", "-y"};
  std::map<std::string, int> input_of;
  std::map<std::string, double> skip_of;        // seconds of its list before the pictures used
  std::map<std::string, double> sound_skip_of;  // seconds of its list before the segment's start
  std::vector<std::string> streams;
  for (const auto& tile : tiles) streams.push_back(tile.stream);
  streams.push_back(audio);
  for (const auto& stream : streams) {
    if (input_of.count(stream)) continue;
    const auto& source = request.sources.at(stream);
    const double from = source.start + clip_start;
    // A buffer that ends at or before the segment's start (its stream stopped, or its newest
    // seconds are not recorded yet) shows its last picture, as a short one does: its pictures are
    // read from a little before its end, where a picture is sure to be. Its sound falls silent.
    const auto [held_from, held_to] = source.buffer->span();
    const double pictures_from = std::max(held_from, std::min(from, held_to - kLastPictureSeconds));
    const std::string prefix = "s" + std::to_string(index) + "_" + std::to_string(input_of.size());
    auto linked = source.buffer->link_range(pictures_from, from + length, request.work_dir, prefix);
    if (linked.empty()) return fail("Buffer stream untuk Party Clip sudah tidak tersedia.");
    const fs::path list = request.work_dir / (prefix + ".txt");
    {
      std::ofstream out(list, std::ios::binary | std::ios::trunc);
      for (const auto& segment_file : linked) out << concat_list_entry(segment_file.path);
    }
    // Decoded from the list's start and trimmed in the graph: a seek would start at a key frame,
    // and the first segment of a stream joined live has sound and pictures before its first one.
    const double sound_skip = std::max(0.0, from - linked.front().start);
    argv.insert(argv.end(), {"-f", "concat", "-safe", "0", "-t", number(sound_skip + length + 1), "-i", list.string()});
    skip_of[stream] = std::max(0.0, pictures_from - linked.front().start);
    sound_skip_of[stream] = sound_skip;
    input_of[stream] = static_cast<int>(input_of.size());
  }
  // The input's pictures or sound from clip time 0 of the segment, their gaps kept.
  auto trimmed = [&](const std::string& stream, bool sound) {
    const std::string skip = number(sound ? sound_skip_of[stream] : skip_of[stream]);
    return "[" + std::to_string(input_of[stream]) + (sound ? ":a]atrim=start=" : ":v]trim=start=") + skip +
           (sound ? ",asetpts=PTS-" : ",setpts=PTS-") + skip + "/TB";
  };

  const int W = request.width, H = request.height;
  std::string graph = "color=c=black:s=" + std::to_string(W) + "x" + std::to_string(H) +
                      ":r=" + std::to_string(kFrameRate) + ":d=" + number(length) + "[base0];";
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    const auto& tile = tiles[i];
    const int w = even_pixels(tile.width * W), h = even_pixels(tile.height * H);
    const int x = static_cast<int>(std::lround(tile.x * W)), y = static_cast<int>(std::lround(tile.y * H));
    graph += trimmed(tile.stream, false) + ",scale=" + std::to_string(w) + ":" + std::to_string(h) +
             ":force_original_aspect_ratio=increase,crop=" + std::to_string(w) + ":" + std::to_string(h) +
             ",setsar=1,fps=" + std::to_string(kFrameRate) + ",tpad=stop_mode=clone:stop_duration=" + number(length);
    if (tile.border) graph += ",drawbox=x=0:y=0:w=iw:h=ih:color=white:t=6";
    graph += "[tile" + std::to_string(i) + "];";
    graph += "[base" + std::to_string(i) + "][tile" + std::to_string(i) + "]overlay=x=" + std::to_string(x) +
             ":y=" + std::to_string(y) + ":eof_action=repeat:shortest=0[base" + std::to_string(i + 1) + "];";
  }
  graph += "[base" + std::to_string(tiles.size()) + "]trim=duration=" + number(length) + ",format=yuv420p[v];";
  if (request.sources.at(audio).has_audio)
    graph +=
        trimmed(audio, true) + ",aresample=48000:async=1:first_pts=0,apad,atrim=duration=" + number(length) + "[a]";
  else
    graph += "anullsrc=r=48000:cl=stereo,atrim=duration=" + number(length) + "[a]";
  argv.insert(argv.end(), {"-filter_complex",
                           graph,
                           "-map",
                           "[v]",
                           "-map",
                           "[a]",
                           "-t",
                           number(length),
                           "-c:v",
                           "libx264",
                           "-preset",
                           "veryfast",
                           "-crf",
                           "23",
                           "-r",
                           std::to_string(kFrameRate),
                           "-c:a",
                           "pcm_s16le",
                           "-ar",
                           "48000",
                           "-ac",
                           "2",
                           "-f",
                           "matroska",
                           part.string()});
  auto run = runner.run(argv);
  if (!run) return fail(run.error());
  if (!run->status.success())
    return fail("Komposisi segmen Party Clip gagal" + error_tail_suffix(run->stderr_tail) + ".");
  return {};
}

// Moves the finished clip to a free name in the output folder without replacing any file.
Result<fs::path> move_into_place(const fs::path& finished, const fs::path& output_dir, const std::string& title) {
  std::string stem = app::sanitize_folder_name(title);
  if (stem.empty()) stem = "Party Clip";
  for (int attempt = 1; attempt < 1000; ++attempt) {
    const fs::path target =
        output_dir / (stem + (attempt == 1 ? std::string() : " (" + std::to_string(attempt) + ")") + ".mp4");
    if (::renameat2(AT_FDCWD, finished.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return target;
    if (errno != EEXIST) return fail("Party Clip tidak dapat disimpan: " + last_os_error_text());
  }
  return fail("Party Clip tidak dapat disimpan: tidak ada nama file yang bebas.");
}

// Transcribes the joined clip with the user's service and burns the cues in: the subtitled clip,
// or why there is none (the clip then goes out as it is). `outcome` takes the subtitles' status.
Result<std::optional<fs::path>> burn_subtitles(const PartyRenderRequest& request, ToolRunner& runner,
                                               const fs::path& joined, PartyRenderOutcome& outcome,
                                               const PartyRenderProgress& progress) {
  if (!request.ai_service || !request.ai_service->audio) {
    outcome.subtitle_status = "unavailable";
    outcome.subtitle_note = "Subtitle Party Clip membutuhkan layanan AI dengan Input Audio aktif.";
    return std::optional<fs::path>();
  }
  outcome.subtitle_status = "transcribing";
  progress(93, "Subtitle", "Mentranskripsi audio Party Clip", outcome.subtitle_status);
  AiClient client(*request.ai_service);
  client.should_stop = [&runner] { return runner.cancelled(); };
  std::vector<std::string> listed;
  if (auto models = list_models(client)) listed = std::move(*models);
  if (runner.cancelled()) return fail(std::string(kToolCancelled));
  const std::string model = choose_model(ModelTask::Transcription, listed, request.render_options);
  auto pieces = extract_audio_pieces(runner, request.ffmpeg, joined.string(), (request.work_dir / "audio").string());
  if (runner.cancelled()) return fail(std::string(kToolCancelled));
  auto transcript =
      pieces ? transcribe_pieces(client, model, *pieces, text_or(request.render_options, "subtitle_vocabulary"),
                                 [](std::size_t, std::size_t) {})
             : Result<Transcript>(fail(pieces.error()));
  if (runner.cancelled()) return fail(std::string(kToolCancelled));
  if (!transcript) {
    outcome.subtitle_status = "failed";
    outcome.subtitle_note = client.redact("Transkripsi subtitle Party Clip gagal: " + transcript.error().message());
    return std::optional<fs::path>();
  }
  const auto cues = cues_for_clip(transcript_cues(*transcript), 0, request.duration);
  if (cues.empty()) {
    outcome.subtitle_status = "no_speech";
    outcome.subtitle_note = "Tidak ada ucapan untuk subtitle Party Clip.";
    return std::optional<fs::path>();
  }
  progress(96, "Subtitle", "Menempelkan subtitle Party Clip", outcome.subtitle_status);
  const fs::path ass = request.work_dir / "subtitles.ass";
  {
    std::ofstream out(ass, std::ios::binary | std::ios::trunc);
    out << ass_document(cues, caption_style(request.render_options), request.width, request.height,
                        text_or(request.render_options, "subtitle_display_mode", "source"));
  }
  const fs::path subtitled = request.work_dir / "party-subtitled.mp4";
  auto run = runner.run({request.ffmpeg,
                         "-hide_banner",
                         "-nostdin",
                         "-loglevel",
                         "error",
                         "-y",
                         "-i",
                         joined.string(),
                         "-vf",
                         burn_in_filter(ass.string(), caption_fonts_dir()),
                         "-c:v",
                         "libx264",
                         "-preset",
                         "veryfast",
                         "-crf",
                         "23",
                         "-pix_fmt",
                         "yuv420p",
                         "-c:a",
                         "copy",
                         "-movflags",
                         "+faststart",
                         subtitled.string()});
  if (!run) return fail(run.error());
  if (!run->status.success()) {
    outcome.subtitle_status = "failed";
    outcome.subtitle_note = "Subtitle Party Clip gagal ditempel" + error_tail_suffix(run->stderr_tail) + ".";
    return std::optional<fs::path>();
  }
  outcome.subtitle_status = "burned";
  return std::optional<fs::path>(subtitled);
}

}  // namespace

bool party_subtitles_wanted(const Json& render_options) { return text_or(render_options, "subtitle_mode") == "on"; }

std::pair<int, int> party_output_size(const std::string& quality, int smallest_source_height) {
  if (quality == "4k") return {2160, 3840};
  if (quality == "2k") return {1440, 2560};
  if (quality == "1080p") return {1080, 1920};
  if (quality == "720p") return {720, 1280};
  return smallest_source_height >= 1080 ? std::pair{1080, 1920} : std::pair{720, 1280};
}

Result<PartyRenderOutcome> render_party_clip(const PartyRenderRequest& request, ToolRunner& runner,
                                             const PartyRenderProgress& progress) {
  PartyRenderOutcome outcome;
  outcome.subtitle_status = party_subtitles_wanted(request.render_options) ? "pending" : "skipped";
  const RemovedWorkFolder work(request.work_dir);
  std::error_code error;
  fs::remove_all(request.work_dir, error);
  fs::create_directories(request.work_dir, error);
  if (error) return fail("Folder kerja Party Clip tidak dapat dibuat: " + os_error_text(error));
  fs::create_directories(request.output_dir, error);
  if (error) return fail("Folder Party Clip tidak dapat dibuat: " + os_error_text(error));
  for (const auto& id : request.source_ids)
    if (!request.sources.count(id)) return fail("Stream Party Clip sudah tidak dipantau.");

  // The segments in clip order, each held inside the clip and at least a tenth of a second long.
  std::vector<const Json*> segments;
  if (request.timeline.is_array())
    for (const auto& segment : request.timeline)
      if (segment.is_object()) segments.push_back(&segment);
  if (segments.empty()) return fail("Timeline Party Clip kosong.");

  std::vector<fs::path> parts;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const Json& segment = *segments[i];
    const double start = std::clamp(number_or(segment, "start", 0), 0.0, request.duration);
    const double end = std::clamp(number_or(segment, "end", request.duration), 0.0, request.duration);
    if (end - start < 0.1) continue;
    progress(90.0 * static_cast<double>(i) / static_cast<double>(segments.size()), "Compose",
             "Menyusun segmen " + std::to_string(i + 1) + " dari " + std::to_string(segments.size()),
             outcome.subtitle_status);
    // The parts keep their sound uncompressed: an encoder's lead-in per part would add up to a
    // delay of the sound against the picture after every join.
    const fs::path part = request.work_dir / ("part_" + std::to_string(i) + ".mkv");
    auto composed = render_segment(request, runner, segment, start, end, part, static_cast<int>(i));
    if (!composed) return fail(runner.cancelled() ? std::string(kToolCancelled) : composed.error().message());
    parts.push_back(part);
  }
  if (parts.empty()) return fail("Timeline Party Clip kosong.");

  progress(92, "Finalize", "Menggabungkan segmen Party Clip", outcome.subtitle_status);
  const fs::path list = request.work_dir / "parts.txt";
  {
    std::ofstream out(list, std::ios::binary | std::ios::trunc);
    for (const auto& part : parts) out << concat_list_entry(part);
  }
  const fs::path joined = request.work_dir / "party.mp4";
  auto run = runner.run({request.ffmpeg, "-hide_banner", "-nostdin",     "-loglevel", "error", "-y",
                         "-f",           "concat",       "-safe",        "0",         "-i",    list.string(),
                         "-c:v",         "copy",         "-c:a",         "aac",       "-b:a",  "160k",
                         "-movflags",    "+faststart",   joined.string()});
  if (!run) return fail(runner.cancelled() ? std::string(kToolCancelled) : run.error().message());
  if (!run->status.success()) return fail("Party Clip gagal digabung" + error_tail_suffix(run->stderr_tail) + ".");
  fs::path finished = joined;
  if (outcome.subtitle_status == "pending") {
    auto subtitled = burn_subtitles(request, runner, joined, outcome, progress);
    if (!subtitled) return fail(runner.cancelled() ? std::string(kToolCancelled) : subtitled.error().message());
    if (*subtitled) finished = **subtitled;
  }
  // The work folder may sit on another file system than the output: copy beside the target first.
  const fs::path staged = request.output_dir / (".partial-" + request.candidate_id + ".mp4");
  fs::copy_file(finished, staged, fs::copy_options::overwrite_existing, error);
  if (error) {
    fs::remove(staged, error);
    return fail("Party Clip tidak dapat disimpan: " + os_error_text(error));
  }
  auto placed = move_into_place(staged, request.output_dir, request.title);
  if (!placed) {
    fs::remove(staged, error);
    return fail(placed.error());
  }
  outcome.path = *placed;
  return outcome;
}

}  // namespace tarvoni::worker
