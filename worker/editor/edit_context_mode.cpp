// The Edit Workspace's context of a clip or a source video, with its timeline assets
// (timeline_assets.hpp) kept in <edit cache root>/<edit cache id>.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/hashing.hpp"
#include "platform/atomic_file.hpp"
#include "worker/common/time_text.hpp"
#include "worker/common/tool_runner.hpp"
#include "worker/editor/edit_modes.hpp"
#include "worker/editor/timeline_assets.hpp"
#include "worker/media/media_probe.hpp"

namespace tarvoni::worker {

namespace fs = std::filesystem;

namespace {

// Returns the member under the key, or the fallback when the value is no object, lacks the key or
// holds null there. A record that stores null is thus treated like one that leaves the field out.
// The type of a present value is not checked, so a caller that converts it with get can still
// throw.
Json member_or(const Json& object, const char* key, Json fallback) {
  if (object.is_object() && object.contains(key) && !object[key].is_null()) return object[key];
  return fallback;
}

// The analysis samples of the source between the two times, from the analysis.json beside it.
Json analysis_samples(const std::string& source, double from, double to) {
  // The samples are optional: a missing file, text that does not parse or a document without a
  // samples array all give an empty array, never an error, so the context can still be built.
  Json samples = Json::array();
  std::ifstream in(fs::path(source).parent_path() / "analysis.json", std::ios::binary);
  if (!in) return samples;
  std::ostringstream text;
  text << in.rdbuf();
  auto document = parse_json(text.str());
  // The object check has to come before the subscript, because indexing a JSON array or number by
  // key throws.
  if (!document || !document->is_object() || !(*document)["samples"].is_array()) return samples;
  for (const auto& sample : (*document)["samples"])
    if (sample.is_object() && sample.contains("time") && sample["time"].is_number()) {
      const double time = sample["time"].get<double>();
      // Both bounds are inclusive and samples keep their order in the file. A negative lower bound
      // does no harm: a clip starting at 10 asks from -20 and simply gets everything from the
      // first sample on.
      if (time >= from && time <= to) samples.push_back(sample);
    }
  return samples;
}

// The first 24 hex digits of the key's SHA-256 name the cache folder. The same key leads to the
// same folder on each run, so changing how a key is put together leaves the assets stored so far
// under an id that is no longer asked for.
std::string edit_cache_id(const std::string& key) { return sha256_hex(key).substr(0, 24); }

}  // namespace

// Builds the context from the saved record, filling each field the record lacks with a default,
// then adds the asset fields. A missing argument or unreadable record ends the run through TRY
// before any asset work begins. A field of the wrong type, such as a text start, throws in get;
// answer_edit_mode turns that into a refusal.
Result<Json> run_clip_edit_context(const EditArguments& args) {
  const ClipMetadata metadata =
      TRY(load_clip_metadata(TRY(args.required("--clip-edit-context")), TRY(args.required("--clip-index"))));
  const fs::path cache_root = TRY(args.required("--edit-cache-root"));
  const Json& clip = metadata.clip();
  const Json& document = metadata.document;
  // Empty when none of the recorded source paths is a file any more. The context then carries
  // source_available false and no analysis samples.
  const auto source = result_source(document);
  const Json source_info = member_or(document, "source_metadata", Json::object());
  const double start = member_or(clip, "start", 0.0).get<double>();
  const double end = member_or(clip, "end", start).get<double>();
  // Without a recorded duration the clip's end stands in, so the asset window below stops at the
  // end of the clip instead of 30 seconds later.
  const double duration = member_or(source_info, "duration", end).get<double>();
  // The index is the clip's position in the clips array, not its number, so the first clip's key
  // ends in "#0". Each clip of a result gets its own folder.
  const std::string id = edit_cache_id(metadata.path + "#" + std::to_string(metadata.index));
  Json context{
      {"edit_cache_id", id},
      {"source_path", source.value_or(document.value("source_cache", std::string()))},
      {"source_available", source.has_value()},
      {"source_duration", duration},
      {"source_fps", member_or(source_info, "frame_rate", 30.0)},
      {"start", start},
      {"end", end},
      {"peak", member_or(clip, "peak", start)},
      {"auto_start", member_or(clip, "auto_start", start)},
      {"auto_end", member_or(clip, "auto_end", end)},
      {"min_duration", 1.0},
      {"max_duration", std::max(1.0, duration)},
      {"output_size", {member_or(clip, "width", 1080), member_or(clip, "height", 1920)}},
      {"crop_zoom", member_or(clip, "crop_zoom", 1.0)},
      {"crop_pan_x", member_or(clip, "crop_pan_x", 0.0)},
      {"crop_pan_y", member_or(clip, "crop_pan_y", 0.0)},
      {"crop_keyframes", member_or(clip, "crop_keyframes", Json::array())},
      {"automation_corrections", member_or(clip, "automation_corrections", Json::array())},
      {"subtitles_enabled", member_or(clip, "subtitles_enabled", false)},
      {"subtitle_cues", member_or(clip, "subtitle_cues", Json::array())},
      {"subtitle_cues_customized", member_or(clip, "subtitle_cues_customized", false)},
      {"subtitle_source_language", member_or(clip, "subtitle_source_language", "")},
      {"subtitle_display_mode", member_or(clip, "subtitle_display_mode", "source")},
      {"subtitle_target_language", member_or(clip, "subtitle_target_language", "id")},
      {"subtitle_override", member_or(clip, "subtitle_override", "")},
      {"analysis_samples", source ? analysis_samples(*source, start - 30, end + 30) : Json::array()},
      {"analysis_layout", member_or(document, "smart_layout", nullptr)},
      {"layout_map", member_or(clip, "layout_map", nullptr)},
      {"background_music", member_or(clip, "background_music", nullptr)},
      {"overlays", member_or(clip, "overlays", Json::array())},
      {"intro", member_or(clip, "intro", nullptr)},
      {"version_history", member_or(clip, "version_history", Json::array())},
  };
  // A missing source is only accepted when the assets are skipped; asset_fields then receives an
  // empty path.
  if (!source && !args.has("--skip-edit-assets")) return fail("Video sumber klip ini tidak ditemukan.");
  // The window is the clip with 30 seconds on either side, held within the source: a clip from 10
  // to 140 in a source of 150 seconds gives 0 to 150.
  const Json assets = TRY(asset_fields(args, source.value_or(""), std::max(0.0, start - 30),
                                       std::min(duration, end + 30), cache_root / id));
  // Merges the asset fields in at the top level; on an equal key the asset's value replaces the
  // one set above.
  context.update(assets);
  return context;
}

// Gives a source without a clip record the same keys as a clip context, apart from
// version_history, with the whole video as its range and the defaults a bare clip would get.
Result<Json> run_source_edit_context(const EditArguments& args) {
  const std::string source = TRY(args.required("--source-edit-context"));
  const fs::path cache_root = TRY(args.required("--edit-cache-root"));
  const std::string size = args.value("--output-size").value_or("1080x1920");
  // "1080x1920" splits at index 4 into 1080 and 1920. Text without an x falls back to those same
  // two numbers.
  const auto x = size.find('x');
  const int width = x == std::string::npos ? 1080 : std::atoi(size.substr(0, x).c_str());
  const int height = x == std::string::npos ? 1920 : std::atoi(size.substr(x + 1).c_str());
  // The size is part of the key, so one source opened at two output sizes uses two folders. The
  // "#source#" part keeps these keys apart from those of clips.
  const std::string id = edit_cache_id(source + "#source#" + size);
  // The context needs the probe; the assets make it beside their first tools (the key frames
  // need no duration) rather than after a probe of its own.
  MediaInfo media;
  // Has to run before the context is built, since it fills media, whose duration and frame rate
  // are read below. The infinite end asks for the source up to its last frame, as its length is
  // not known yet.
  const Json assets = TRY(asset_fields(args, source, 0, INFINITY, cache_root / id, &media));
  // The duration is rounded the same way wherever it appears, so end, auto_end and source_duration
  // agree. A source of 0.4 seconds still gets a max_duration of 1.0, which keeps it from falling
  // below min_duration.
  Json context{
      {"edit_cache_id", id},
      {"source_path", source},
      {"source_available", true},
      {"source_duration", round_ms(media.duration)},
      {"source_fps", media.frame_rate > 0 ? media.frame_rate : 30.0},
      {"start", 0.0},
      {"end", round_ms(media.duration)},
      {"peak", 0.0},
      {"auto_start", 0.0},
      {"auto_end", round_ms(media.duration)},
      {"min_duration", 1.0},
      {"max_duration", std::max(1.0, round_ms(media.duration))},
      {"output_size", {width, height}},
      {"crop_zoom", 1.0},
      {"crop_pan_x", 0.0},
      {"crop_pan_y", 0.0},
      {"crop_keyframes", Json::array()},
      {"automation_corrections", Json::array()},
      {"subtitles_enabled", false},
      {"subtitle_cues", Json::array()},
      {"subtitle_cues_customized", false},
      {"subtitle_source_language", ""},
      {"subtitle_display_mode", "source"},
      {"subtitle_target_language", "id"},
      {"subtitle_override", ""},
      {"analysis_samples", analysis_samples(source, 0, 120)},
      {"analysis_layout", nullptr},
      {"layout_map", nullptr},
      {"background_music", nullptr},
      {"overlays", Json::array()},
      {"intro", nullptr},
  };
  context.update(assets);
  return context;
}

}  // namespace tarvoni::worker
