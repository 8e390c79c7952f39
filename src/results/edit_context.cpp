/*
 * Gathers what the clip editor needs by running the worker, for a finished clip or for a plain
 * source video, and lets the page load the local files involved. A clip's files are allowed only
 * after the worker has named them, while a source video is allowed before its run. The progress
 * calls start no worker: they read the progress file in an edit cache folder, and one of them also
 * allows the pictures listed so far. Runs and progress calls meet only in that folder, which is
 * found by a 24-digit hexadecimal id.
 */
#include "results/edit_context.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/folders.hpp"
#include "contract/worker_request.hpp"
#include "core/os_error.hpp"
#include "processing/json_members.hpp"
#include "processing/source_quality_probe.hpp"
#include "processing/worker_run.hpp"
#include "results/clip_metadata_path.hpp"
#include "results/clip_record_source.hpp"

namespace tarvoni::results {

namespace fs = std::filesystem;
using processing::WorkerSearch;

// The kind picks only the error texts: in order, the prefix when the worker can't be started, the
// message when its run fails and the one for output that can't be used.
Result<Json> run_edit_context_worker(app::AppHandle& app, const std::vector<std::string>& args, EditContextKind kind,
                                     const WorkerSearch& search) {
  auto worker = TRY(processing::worker_command(app, search));
  const bool clip = kind == EditContextKind::Clip;
  return processing::run_worker_whole(
      std::move(worker), args,
      {clip ? "Membaca konteks clip gagal dimulai: " : "Membaca video sumber gagal dimulai: ",
       clip ? "Membaca konteks clip gagal." : "Membaca video sumber gagal.",
       clip ? "Timing worker returned invalid data." : "Worker mengembalikan data sumber yang tidak valid."});
}

namespace {

// Exactly 24 lowercase hexadecimal digits leave no room for a separator or "..", so an id joined
// to the cache root names a direct child of it.
bool is_edit_cache_id(const std::string& id) {
  return id.size() == 24 &&
         std::ranges::all_of(id, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The page shows the clip's source video and the timeline pictures the worker made, and plays the
// worker's copy of a source the media engine seeks in slowly. Only these files join the
// local-file scope: the source (an existing video file, since its path comes from the result's
// metadata) and the filmstrip and waveform pictures and the playback copy that lie in the clip's
// own edit cache folder. A refusal leaves the file unshown.
void allow_edit_pictures(app::AppHandle& app, const Json& context, const std::string& id, const fs::path& cache_root) {
  if (!is_edit_cache_id(id)) return;
  std::error_code error;
  // weakly_canonical also takes a folder that doesn't exist yet. Links are resolved here because
  // the files' canonical parents are compared with this path below.
  const fs::path folder = fs::weakly_canonical(cache_root / id, error);
  if (error) return;
  auto allow = [&](const Json& value) {
    if (!value.is_string()) return;
    const auto file = processing::canonical_existing_path(fs::path(value.get<std::string>()));
    // The parent has to equal the folder exactly: a picture directly in it is allowed, one in a
    // subfolder or behind a link that leads elsewhere is not.
    if (file && file->parent_path() == folder) (void)app.allow_local_file(*file);
  };
  for (const char* key : {"filmstrip_path", "waveform_path", "playback_path"})
    if (const Json* value = processing::json_member(context, key)) allow(*value);
  if (const Json* frames = processing::json_member(context, "filmstrip_frames"); frames && frames->is_array())
    for (const auto& frame : *frames) allow(frame);
}

// The worker's document is handed on unchanged whatever its shape: a member of another kind than
// expected only means that no file is allowed for it.
void allow_edit_context_files(app::AppHandle& app, const Json& context, const fs::path& cache_root) {
  const auto source_path = processing::text_member(context, "source_path");
  // Without a flag that says true the source counts as unavailable and stays out of the scope.
  if (processing::flag_member(context, "source_available").value_or(false) && source_path) {
    const auto source = processing::canonical_existing_path(fs::path(*source_path));
    if (source && processing::is_supported_video(*source)) (void)app.allow_local_file(*source);
  }
  if (const auto id = processing::text_member(context, "edit_cache_id"))
    allow_edit_pictures(app, context, *id, cache_root);
}

}  // namespace

Result<Json> run_clip_edit_context(app::AppHandle& app, std::string_view metadata_path, std::uint64_t clip_index,
                                   const std::optional<std::string>& render_output_dir, bool include_assets,
                                   const WorkerSearch& search) {
  if (clip_index == 0) return fail("Timing adjustment tidak valid.");
  const fs::path metadata = TRY(resolve_clip_record_for_source(app, metadata_path, render_output_dir));
  const std::string ffprobe = processing::resource_tool_or_name(app, processing::kFfprobeToolName, search);
  const std::string ffmpeg = processing::resource_tool_or_name(app, processing::kFfmpegToolName, search);
  const fs::path cache_root = TRY(app::cache_dir());
  contract::WorkerRequest args("--clip-edit-context", metadata.string());
  args.set("--clip-index", std::to_string(clip_index)).set("--edit-cache-root", cache_root.string());
  if (include_assets)
    args.set("--ffprobe", ffprobe).set("--ffmpeg", ffmpeg);
  else
    args.set_switch("--skip-edit-assets");
  // A failed run returns here, before any file is allowed.
  Json context = TRY(run_edit_context_worker(app, args.to_argv(), EditContextKind::Clip, search));
  allow_edit_context_files(app, context, cache_root);
  return context;
}

// The default replaces the whole size, not just the bad side: {1080, 1350} gives "1080x1350", but
// {8, 1350}, a single number or no size gives "1080x1920". Sides from 16 to 8192 count, both ends
// included.
std::string edit_output_size_text(const std::optional<std::vector<std::uint32_t>>& output_size) {
  auto usable = [](std::uint32_t side) { return side >= 16 && side <= 8192; };
  if (output_size && output_size->size() == 2 && usable((*output_size)[0]) && usable((*output_size)[1]))
    return std::to_string((*output_size)[0]) + "x" + std::to_string((*output_size)[1]);
  return "1080x1920";
}

Result<Json> source_edit_context(app::AppHandle& app, std::string_view source_path,
                                 const std::optional<std::vector<std::uint32_t>>& output_size,
                                 std::optional<bool> include_assets, const WorkerSearch& search) {
  const auto source = processing::canonical_existing_path(fs::path(std::string(source_path)));
  if (!source) return fail("Video sumber segmen tidak ditemukan.");
  if (!processing::is_supported_video(*source)) return fail("Video sumber segmen tidak didukung.");
  // A refusal ends the call here, before the worker runs, whereas allow_edit_context_files ignores
  // one and still answers the context.
  if (auto allowed = app.allow_local_file(*source); !allowed)
    return fail(allowed.error().context("Video sumber tidak bisa dibuka di editor: "));
  const std::string size = edit_output_size_text(output_size);
  const std::string ffprobe = processing::resource_tool_or_name(app, processing::kFfprobeToolName, search);
  const std::string ffmpeg = processing::resource_tool_or_name(app, processing::kFfmpegToolName, search);
  const fs::path cache_root = TRY(app::cache_dir());
  contract::WorkerRequest args("--source-edit-context", source->string());
  // The comparison include_assets == false holds only for an optional that contains false; an
  // empty one compares unequal, so leaving the argument out doesn't ask to skip the assets.
  args.set("--output-size", size)
      .set("--edit-cache-root", cache_root.string())
      .set("--ffprobe", ffprobe)
      .set("--ffmpeg", ffmpeg)
      .set_switch("--skip-edit-assets", include_assets == false);
  return run_edit_context_worker(app, args.to_argv(), EditContextKind::Source, search);
}

Result<Json> clip_edit_asset_progress(app::AppHandle& app, std::string_view edit_cache_id) {
  Json progress = TRY(clip_edit_asset_progress(edit_cache_id));
  // The file is the worker's and is answered as it stands, whatever its shape.
  const Json* frames = processing::json_member(progress, "frames");
  const Json* playback = processing::json_member(progress, "playback_path");
  // allow_edit_pictures looks for "filmstrip_frames", so the list is copied under that name. A
  // missing list becomes empty and a missing playback copy null, which allow nothing, and the
  // progress itself is answered unchanged.
  Json pictures{{"filmstrip_frames", frames ? *frames : Json::array()},
                {"playback_path", playback ? *playback : nullptr}};
  allow_edit_pictures(app, pictures, std::string(edit_cache_id), TRY(app::cache_dir()));
  return progress;
}

Result<Json> clip_edit_asset_progress(std::string_view edit_cache_id) {
  // Checked before the id becomes part of a path: hexadecimal digits can't form a separator or
  // "..".
  const bool valid = edit_cache_id.size() == 24 && std::ranges::all_of(edit_cache_id, [](char c) {
                       return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
                     });
  if (!valid) return fail("ID cache editor tidak valid.");
  const fs::path file = TRY(app::cache_dir()) / std::string(edit_cache_id) / "filmstrip-progress.json";
  std::error_code error;
  // Having no progress file is no error: the answer is then an unfinished progress with an empty
  // list, in the shape a caller can already read.
  if (!fs::is_regular_file(file, error)) return Json{{"complete", false}, {"frames", Json::array()}};
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail(last_os_error_text());
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return fail("Status filmstrip tidak valid.");
  auto value = processing::single_json_value(text.str());
  if (!value) return fail("Status filmstrip tidak valid.");
  return std::move(*value);
}

}  // namespace tarvoni::results
