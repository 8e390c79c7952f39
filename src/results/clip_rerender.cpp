/*
 * Turns a request to re-time one clip into a worker run and its JSON answer. The job takes the
 * render slot first, then the processing label, then builds the command, and takes the result
 * folder's lock just before the worker starts. Building the command checks the plain values before
 * a path is resolved or a request file written, then adds the editor's settings as flags. One
 * render token goes both into the worker's environment and to the call that runs it.
 */
#include "results/clip_rerender.hpp"

#include <cmath>

#include "app/folders.hpp"
#include "app/worker_folder_settings.hpp"
#include "contract/worker_request.hpp"
#include "core/random.hpp"
#include "core/utf8.hpp"
#include "processing/media_input_checks.hpp"
#include "processing/process_registry.hpp"
#include "processing/render_cancellation.hpp"
#include "processing/worker_run.hpp"
#include "results/clip_metadata_path.hpp"
#include "results/clip_record_source.hpp"
#include "results/layout_map_check.hpp"
#include "results/render_worker_run.hpp"
#include "results/result_folder_lock.hpp"
#include "results/worker_image_roots.hpp"

namespace tarvoni::results {

namespace fs = std::filesystem;

// The random tail keeps two unnamed jobs on the same clip from sharing an id; a given id is taken
// without a uniqueness check.
std::string clip_timing_job_id(const std::optional<std::string>& job_id, std::uint64_t clip_index) {
  if (job_id) return *job_id;
  return "clip-timing:" + std::to_string(clip_index) + ":" + new_uuid_v4_simple();
}

// The fixed version digit of a version 4 UUID is its 13th, so these 12 are all random, 48 bits.
std::string new_render_token() { return new_uuid_v4_simple().substr(0, 12); }

namespace {

// Counts UTF-8 code points by skipping continuation bytes: "é" is C3 A9, and A9 & C0 gives 80, so
// the two bytes count as one.
std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

// An absent value passes because no flag is sent for it. Both ends are allowed: for 0.7 to 2.0,
// 2.0 passes and 2.01 does not.
bool finite_within(const std::optional<double>& value, double low, double high) {
  return !value || (std::isfinite(*value) && *value >= low && *value <= high);
}

}  // namespace

Result<PreparedRender> prepare_clip_render(app::AppHandle& app, const ClipTimingRequest& r, std::string_view token,
                                           const processing::WorkerSearch& search) {
  if (r.clip_index == 0 || !std::isfinite(r.start) || !std::isfinite(r.end))
    return fail("Timing adjustment tidak valid.");
  // The limit is in code points, not bytes: 400 two-byte letters pass although they take 800
  // bytes.
  if (r.subtitle_override && scalar_count(*r.subtitle_override) > 400)
    return fail("Teks subtitle maksimal 400 karakter.");
  const auto& mode = r.subtitle_display_mode;
  if (mode && *mode != "translation" && *mode != "bilingual" && *mode != "source")
    return fail("Mode bahasa subtitle tidak valid.");
  const auto& language = r.subtitle_target_language;
  if (language && *language != "id" && *language != "en") return fail("Mode bahasa subtitle tidak valid.");
  if (!finite_within(r.crop_zoom, 0.7, 2.0)) return fail("Zoom framing harus antara 0.7 dan 2.0.");
  if (!finite_within(r.crop_pan_x, -1, 1) || !finite_within(r.crop_pan_y, -1, 1))
    return fail("Pan framing harus antara -1 dan 1.");
  // Resolving can create the render root on disk, so the checks that need only the request come
  // before it.
  const fs::path metadata = TRY(resolve_clip_record_for_source(app, r.metadata_path, r.render_output_dir));
  fs::path folder = metadata.parent_path();
  if (folder.empty()) folder = ".";
  const fs::path data_dir = TRY(app::app_data_dir_path());
  const std::string ffmpeg = processing::resource_tool_or_name(app, processing::kFfmpegToolName, search);
  auto worker = TRY(processing::worker_command(app, search));
  platform::ProcessOptions command = processing::worker_process(std::move(worker));
  app::gpu_runtime_dir(command, data_dir);
  processing::set_command_variable(command, "ZEDODAVIVIR_RENDER_TOKEN", std::string(token));
  // The only folders whose images the worker lays over the clip.
  set_worker_image_roots(command, true);

  contract::WorkerRequest request("--adjust-timing", metadata.string());
  request.set("--clip-index", std::to_string(r.clip_index))
      .set("--start", display_to_string(r.start))
      .set("--end", display_to_string(r.end))
      .set("--ffmpeg", ffmpeg)
      .set_switch("--reset-timing", r.reset)
      .set_switch("--force-rerender", r.force_rerender)
      .set_switch("--free-trim", r.free_trim.value_or(false))
      .set_switch("--keep-previous", r.keep_previous.value_or(false))
      .set_if("--subtitle-override", r.subtitle_override);
  // These test for presence, not for a nonzero value: a pan of 0 is still sent, while an absent
  // one adds no flag.
  if (r.crop_zoom) request.set("--crop-zoom", display_to_string(*r.crop_zoom));
  if (r.crop_pan_x) request.set("--crop-pan-x", display_to_string(*r.crop_pan_x));
  if (r.crop_pan_y) request.set("--crop-pan-y", display_to_string(*r.crop_pan_y));
  std::vector<RequestFile> request_files;
  // The size is in bytes: 65,536 still goes inline, while 65,537 is written to a file and
  // "--subtitle-cues" becomes "--subtitle-cues-file" with its path. The vector owns the file, so
  // it has to outlive the worker's run.
  auto add_data = [&](std::string_view flag, const std::string& text) -> Status {
    if (text.size() <= kInlineRenderDataLimit) {
      request.set(flag, text);
      return {};
    }
    request_files.push_back(TRY(RequestFile::write(data_dir / app::kCacheFolderName / kRenderRequestsFolder, text)));
    request.set(std::string(flag) + "-file", request_files.back().path().string());
    return {};
  };
  if (r.crop_keyframes) TRY_STATUS(add_data("--crop-keyframes", *r.crop_keyframes));
  if (r.automation_corrections) TRY_STATUS(add_data("--automation-corrections", *r.automation_corrections));
  if (r.subtitle_cues) TRY_STATUS(add_data("--subtitle-cues", *r.subtitle_cues));
  if (r.background_music) {
    TRY_STATUS(processing::validate_background_music_data(app, *r.background_music));
    request.set("--background-music", *r.background_music);
  }
  if (r.intro) {
    TRY_STATUS(processing::validate_intro_data(app, *r.intro));
    request.set("--intro", *r.intro);
  }
  if (r.overlays) {
    // The length is tested first, so a text over 20,000 bytes is refused without being parsed.
    // Parsing shows only that it is JSON, not that its members are the expected ones.
    if (r.overlays->size() > 20000 || !parse_json(*r.overlays)) return fail("Data frame tambahan tidak valid.");
    request.set("--overlays", *r.overlays);
  }
  if (r.layout_map) {
    TRY_STATUS(validate_layout_map_text(*r.layout_map));
    request.set("--layout-map", *r.layout_map);
  }
  request.set_if("--subtitle-display-mode", mode).set_if("--subtitle-target-language", language);
  const std::vector<std::string> worker_argv = request.to_argv();
  // The request's arguments go after those already in the command, which start the worker itself.
  command.argv.insert(command.argv.end(), worker_argv.begin(), worker_argv.end());
  return PreparedRender{std::move(command), std::move(folder), std::move(request_files)};
}

Result<Json> run_clip_timing_job(app::AppHandle& app, const std::shared_ptr<processing::ProcessingState>& processing,
                                 processing::RenderJobRegistration registration, const ClipTimingRequest& request,
                                 std::string render_token, const processing::WorkerSearch& search) {
  // Dropped in reverse order: the label, then the render lock, then (the parameter) the job.
  const processing::RenderJob& job = registration.job();
  // An error and an empty turn differ: the error is passed on by TRY, while an empty turn is
  // reported as a cancelled render.
  auto turn = TRY(processing::acquire_render_slot(*processing, job));
  if (!turn) return fail(std::string(kRenderCancelled));
  auto label = TRY(processing::guard_processing(processing, "clip-timing-render:" + job.job_id));
  // A cancel can arrive after the slot was granted, so the flag is read again before request files
  // are written.
  if (job.cancelled->load()) return fail(std::string(kRenderCancelled));
  // Its request files stay until the worker has ended.
  auto prepared = TRY(prepare_clip_render(app, request, render_token, search));
  // Reviews and restores of the same result wait until this render has rewritten its metadata.
  const auto folder = lock_result_folder(prepared.result_folder);
  // Only the command is moved out; the folder path and request files stay in "prepared" during the
  // call. On return the folder lock goes first, then the request files, then the label and the
  // slot.
  return run_render_worker(std::move(prepared.command), job, prepared.result_folder, request.clip_index, render_token);
}

}  // namespace tarvoni::results
