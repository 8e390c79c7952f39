// The editor's modes that change or read one clip's record: review status, version restore,
// subtitle translation (through the configured AI service; without one the cues come back as
// they are, with a note) and the effective framing preview track.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "worker/ai/ai_translation.hpp"
#include "worker/clip_job/job_options.hpp"
#include "worker/common/json_values.hpp"
#include "worker/common/tool_runner.hpp"
#include "worker/editor/edit_modes.hpp"
#include "worker/media/framing.hpp"
#include "worker/media/media_probe.hpp"

namespace tarvoni::worker {

namespace fs = std::filesystem;

namespace {

// Lets two spellings of one file compare equal, through links or ".." parts. A path that can't be
// resolved stands for itself, so it still matches an identical string.
std::string same_file_key(const std::string& path) {
  std::error_code error;
  const fs::path canonical = fs::weakly_canonical(path, error);
  return error ? path : canonical.string();
}

}  // namespace

Result<Json> run_review_metadata(const EditArguments& args) {
  ClipMetadata metadata =
      TRY(load_clip_metadata(TRY(args.required("--review-metadata")), TRY(args.required("--clip-index"))));
  const std::string status = TRY(args.required("--review-status"));
  // Checked before the record is touched, so an unknown status changes neither the file nor the
  // metadata.
  if (status != "approved" && status != "rejected" && status != "pending")
    return fail("Status review tidak dikenal: " + status);
  // A reference into metadata.document: what is set on it is what save_clip_metadata writes.
  Json& clip = metadata.clip();
  clip["review_status"] = status;
  if (status == "rejected" && clip.contains("path") && clip["path"].is_string()) {
    // A rejected clip's file goes; its record stays so the result still lists it. Only a file of
    // the result folder itself goes: the record is plain text anyone could have written.
    const std::string file = clip["path"].get<std::string>();
    std::error_code error;
    // fs::remove would also take an empty directory, hence the test. symlink_status looks at the
    // entry itself, so a link to a directory passes and the link is removed, not its target.
    if (metadata.names_file_in_folder(file) && !fs::is_directory(fs::symlink_status(file, error))) {
      fs::remove(file, error);
      clip["file_deleted"] = true;
    }
  }
  TRY_STATUS(save_clip_metadata(metadata));
  return clip;
}

// Swaps the clip's current rendering with one from its history by rewriting the record; no video
// file is moved. With the clip at B and a history of A, C, restoring A leaves the clip at A and
// the history as C, B.
Result<Json> run_restore_version(const EditArguments& args) {
  ClipMetadata metadata =
      TRY(load_clip_metadata(TRY(args.required("--restore-version")), TRY(args.required("--clip-index"))));
  const std::string wanted = same_file_key(TRY(args.required("--version-path")));
  Json& clip = metadata.clip();
  if (!clip.contains("version_history") || !clip["version_history"].is_array())
    return fail("Klip ini tidak punya versi sebelumnya.");
  Json& history = clip["version_history"];
  auto entry = std::ranges::find_if(history, [&](const Json& version) {
    return version.is_object() && version.contains("path") && version["path"].is_string() &&
           same_file_key(version["path"].get<std::string>()) == wanted;
  });
  if (entry == history.end()) return fail("Versi tidak ada di riwayat klip ini.");
  // A copy, because the erase below would leave a reference into the history pointing at something
  // else.
  const Json chosen = *entry;
  const std::string file = chosen["path"].get<std::string>();
  std::error_code error;
  // The record is still unchanged here, so a version whose file has gone leaves the clip as it
  // was.
  if (!fs::is_regular_file(file, error)) return fail("File versi tidak ditemukan: " + file);
  double duration = number_or(chosen, "duration", number_or(chosen, "end", 0) - number_or(chosen, "start", 0));
  // The file's measured length is preferred, rounded to milliseconds: 12.34567 becomes 12.346. If
  // ffprobe is not found or the probe fails, the recorded duration stands.
  if (auto ffprobe = resolve_tool(args.value("--ffprobe"), "ffprobe", "ffmpeg")) {
    ToolRunner runner;
    if (auto media = probe_media(runner, *ffprobe, file)) duration = std::round(media->duration * 1000) / 1000;
  }
  // The current rendering becomes a version in its place, so nothing is lost by a restore.
  Json current{{"path", clip.value("path", std::string())},
               {"start", clip.value("start", 0.0)},
               {"end", clip.value("end", 0.0)},
               {"duration", clip.value("duration", 0.0)}};
  // Erased before the push_back, which could invalidate `entry`.
  history.erase(entry);
  if (!current["path"].get<std::string>().empty()) history.push_back(current);
  clip["path"] = file;
  // A version that lacks a start or end keeps the clip's current one.
  clip["start"] = number_or(chosen, "start", clip.value("start", 0.0));
  clip["end"] = number_or(chosen, "end", clip.value("end", 0.0));
  clip["duration"] = duration;
  TRY_STATUS(save_clip_metadata(metadata));
  return clip;
}

// Answers with the translations and saves nothing to the result. The metadata is loaded for its
// "options", yet the clip index must still name an existing clip or the load fails.
Result<Json> run_translate_edit_subtitles(const EditArguments& args) {
  const ClipMetadata metadata =
      TRY(load_clip_metadata(TRY(args.required("--translate-edit-subtitles")), TRY(args.required("--clip-index"))));
  const std::string language = TRY(args.required("--subtitle-target-language"));
  std::ifstream in(TRY(args.required("--subtitle-cues-file")), std::ios::binary);
  if (!in) return fail("File permintaan terjemahan tidak dapat dibaca.");
  std::ostringstream text;
  text << in.rdbuf();
  auto cues = parse_json(text.str());
  if (!cues || !cues->is_array()) return fail("Data subtitle untuk terjemahan tidak valid.");
  std::vector<CueText> asked;
  for (const auto& cue : *cues) {
    // The answer pairs translations with cues by id, so a cue without one is left out.
    if (!cue.is_object() || !cue.contains("id")) continue;
    // An id that isn't a string is turned into its JSON text, so 7 comes back as "7".
    const std::string id = cue["id"].is_string() ? cue["id"].get<std::string>() : cue["id"].dump();
    asked.push_back({id, cue.value("text", std::string())});
  }
  // Pairs texts with cues by position, so `texts` needs an entry for each cue in `asked`, in the
  // same order.
  auto answer = [&](const std::vector<std::string>& texts, bool translated) {
    Json translations = Json::array();
    for (std::size_t i = 0; i < asked.size(); ++i)
      translations.push_back({{"id", asked[i].id}, {"translation", texts[i]}});
    Json result{{"translations", translations}, {"target_language", language}, {"translated", translated}};
    if (!translated) result["note"] = kNoTranslationService;
    return result;
  };
  // The host hands the configured service over on standard input; without one the cues come
  // back as they are, with a note.
  const auto service = args.has("--ai-config-stdin") ? read_ai_config_line(stdin) : std::nullopt;
  std::vector<std::string> originals;
  for (const auto& cue : asked) originals.push_back(cue.text);
  if (!service) return answer(originals, false);
  AiClient client(*service);
  auto translated = translate_cues(client, asked, language, metadata.document.value("options", Json::object()));
  // With a service configured, a failed translation is an error; the untranslated cues are not
  // passed off as a result.
  if (!translated) return fail(client.redact(translated.error()).context("Terjemahan subtitle gagal: "));
  return answer(*translated, true);
}

Result<Json> run_clip_effective_framing(const EditArguments& args) {
  const ClipMetadata metadata =
      TRY(load_clip_metadata(TRY(args.required("--clip-effective-framing")), TRY(args.required("--clip-index"))));
  const double start = TRY(args.number("--start"));
  const double end = TRY(args.number("--end"));
  if (!(start < end)) return fail("Rentang framing tidak valid.");
  std::ifstream in(TRY(args.required("--automation-corrections-file")), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  auto corrections = parse_json(text.str());
  // Corrections that don't parse count as none. They don't alter the frames below; their number is
  // merely reported in the answer.
  if (!corrections) corrections = Json::array();

  const Json& clip = metadata.clip();
  const Json& source =
      metadata.document.contains("source_metadata") ? metadata.document["source_metadata"] : Json::object();
  // The source size divides the crop centre further down, so the minimum of 2 keeps a zero or
  // negative recorded size out of the divisor.
  const int source_width = std::max(2, static_cast<int>(number_or(source, "width", 1920)));
  const int source_height = std::max(2, static_cast<int>(number_or(source, "height", 1080)));
  const int out_width = std::max(2, static_cast<int>(number_or(clip, "width", 1080)));
  const int out_height = std::max(2, static_cast<int>(number_or(clip, "height", 1920)));
  const OutputRatio ratio = output_ratio(Json{{"output_preset", clip.value("output_ratio", std::string("9:16"))}});
  // The same zoom range that plan_video uses for its crop, so a recorded 0.8 is previewed as 1.
  const double zoom = std::clamp(number_or(clip, "crop_zoom", 1), 1.0, 2.0);
  const CropSize crop = crop_size(source_width, source_height, ratio, zoom);
  const double pan_x = number_or(clip, "crop_pan_x", 0);
  const double pan_y = number_or(clip, "crop_pan_y", 0);
  const double clip_start = number_or(clip, "start", 0);
  // Where the crop stands over time (source seconds): the clip's face path (clip-relative times,
  // as its rendering drew it), else the fixed crop.
  std::vector<CropKey> path;
  if (clip.contains("framing_path"))
    path = framing_path_keys(clip["framing_path"], crop, source_width, source_height, clip_start);
  // Guarantees at least one key, which crop_at relies on for front() and back().
  if (path.empty()) path = {fixed_crop(source_width, source_height, crop, pan_x, pan_y)};
  // Holds the first position before the path and the last one after it, and moves in a straight
  // line between neighbouring keys, which must be in time order. With x at 100 at 10 s and 300 at
  // 12 s, 10.5 s gives f = 0.25 and x = 150.
  auto crop_at = [&](double t) -> std::array<double, 2> {
    if (t <= path.front().time) return {path.front().x, path.front().y};
    for (std::size_t i = 1; i < path.size(); ++i)
      if (t <= path[i].time) {
        // The lower bound keeps the division sound for keys that lie almost on top of each other.
        const double span = std::max(1e-9, path[i].time - path[i - 1].time);
        const double f = (t - path[i - 1].time) / span;
        return {path[i - 1].x + (path[i].x - path[i - 1].x) * f, path[i - 1].y + (path[i].y - path[i - 1].y) * f};
      }
    return {path.back().x, path.back().y};
  };
  constexpr double fps = 10;
  // The extra one counts the frame at the start itself. From 2.0 to 3.25 s the product is 12.5, so
  // there are 13 frames, the last at 3.2 s.
  const auto count = static_cast<std::size_t>(std::floor((end - start) * fps)) + 1;
  Json frames = Json::array();
  for (std::size_t i = 0; i < count; ++i) {
    // The time is worked out afresh from i, so rounding errors don't add up along the range.
    const auto [x, y] = crop_at(start + static_cast<double>(i) / fps);
    // Whole pixels are settled first and the centre is taken from them, so "src" and "tracked"
    // describe the same crop. A crop 608 wide at left 656 in a 1920 source has its centre at (656
    // + 304) / 1920 = 0.5.
    const double left = std::round(x);
    const double top = std::round(y);
    // The centre the editor frames around: the middle across, kFramingCentreDown of the crop down.
    const double cx = (left + crop.width / 2.0) / source_width;
    const double cy = (top + crop.height * kFramingCentreDown) / source_height;
    // Units differ by field: "tracked" and "base" are fractions of the source picture, "src" is
    // left, top, width and height in source pixels, and "rect", "out" and "dest" are in output
    // pixels.
    frames.push_back({{"tracked", {cx, cy}},
                      {"ops", Json::array({Json{{"k", "c"},
                                                {"rect", {0, 0, out_width, out_height}},
                                                {"out", {out_width, out_height}},
                                                {"src", {left, top, crop.width, crop.height}},
                                                {"dest", {0, 0, out_width, out_height}},
                                                {"bg", false},
                                                {"base", {cx, cy}},
                                                {"manual", true},
                                                {"mok", true},
                                                {"lock", false}}})}});
  }
  // Start and fps go back with the frames because a frame carries no time of its own: frame i
  // stands at start + i / fps.
  return Json{{"version", 1}, {"start", start},   {"end", end},
              {"fps", fps},   {"frames", frames}, {"corrections", corrections->is_array() ? corrections->size() : 0}};
}

}  // namespace tarvoni::worker
