/*
 * Runs one smart-layout analysis in the worker and returns the layout it reports. Folders, tools
 * and settings are prepared first, then the call waits for the run while a callback sorts the
 * output lines into progress, which is relayed, and the result, which is kept. The kept result
 * counts only if the worker neither timed out nor failed.
 */
#include "processing/smart_layout_preview.hpp"

#include <optional>

#include "app/folders.hpp"
#include "app/worker_folder_settings.hpp"
#include "core/utf8.hpp"
#include "processing/compute_settings.hpp"
#include "processing/json_members.hpp"
#include "processing/resume_key.hpp"
#include "processing/source_quality_probe.hpp"
#include "processing/worker_run.hpp"

namespace tarvoni::processing {

namespace fs = std::filesystem;

namespace {

// A missing or non-text "type" gives an empty optional, which equals no string, so such a line is
// not progress.
bool is_progress_line(const Json& value) { return text_member(value, "type") == "smart_layout_progress"; }

// Both members must be present as text; a line with only one of them is ignored.
bool is_result_line(const Json& value) {
  return text_member(value, "layout").has_value() && text_member(value, "preview_path").has_value();
}

}  // namespace

Result<std::string> smart_layout_resume_key(const Json& options) { return resume_key_option(options, "smart-layout"); }

Result<Json> run_smart_layout_preview(app::AppHandle& app, std::string_view source, std::string_view source_mode,
                                      const Json& options, bool force, const WorkerSearch& search) {
  const std::string resume_key = TRY(smart_layout_resume_key(options));
  const fs::path data_dir = TRY(app::app_data_dir_path());
  const fs::path temp_dir = resume_cache_dir(data_dir, resume_key);
  const fs::path model_dir = data_dir / "models";
  // Both folders are made before the worker starts, and a failure here ends the call with no
  // process to clean up.
  TRY_STATUS(app::create_dir_all(temp_dir));
  TRY_STATUS(app::create_dir_all(model_dir));
  const std::string ffmpeg = resource_tool_or_name(app, kFfmpegToolName, search);
  const std::string ffprobe = resource_tool_or_name(app, kFfprobeToolName, search);

  auto command = worker_process(TRY(worker_command(app, search)));
  app::gpu_runtime_dir(command, data_dir);
  TRY_STATUS(apply_compute_settings(command, options));
  contract::WorkerRequest request("--smart-layout-preview");
  TRY_STATUS(set_source(request, source, source_mode, "Smart Layout source tidak valid."));
  request.set("--temp-dir", temp_dir.string())
      .set("--model-dir", model_dir.string())
      .set("--ffmpeg", ffmpeg)
      .set("--ffprobe", ffprobe)
      .set("--options-json", to_compact_json(app::ytdlp_settings(app, options)))
      .set_switch("--force", force);
  // Appended rather than assigned, so the arguments already in the command stay in front of the
  // request's flags.
  for (auto& part : request.to_argv()) command.argv.push_back(std::move(part));

  std::optional<Json> result;
  // Captures `app` and `result` by reference, so both must outlive the run.
  auto on_line = [&](std::string line) {
    // A line that is not valid text is passed over; reading goes on so the worker never blocks.
    if (!is_valid_utf8(line)) return;
    auto value = parse_json(line);
    if (!value) return;
    // Progress is tested first, so a progress line that also names a layout and a preview is not
    // taken for the answer.
    if (is_progress_line(*value)) {
      (void)app.emit_all(kSmartLayoutProgressEvent, *value);
    } else if (is_result_line(*value)) {
      // A later result line replaces an earlier one, so the last one is the answer.
      result = std::move(*value);
    }
  };
  const auto limit = oneshot_time_limit("--smart-layout-preview");
  const auto run = TRY(run_worker_with_progress(
      std::move(command), {.on_line = on_line, .time_limit = limit},
      {"Smart Layout worker gagal dimulai: ", "Smart Layout worker output tidak tersedia.",
       "Smart Layout worker error output tidak tersedia.", "", "Smart Layout worker gagal ditunggu: "}));
  // Tested before the exit status, so a run stopped by the limit is reported as such. The division
  // gives whole seconds: a count of 90500 reads as 90.
  if (run.timed_out)
    return fail("Smart Layout analysis gagal: " + std::string(platform::kTimedOutPrefix) +
                std::to_string(limit.count() / 1000) + " seconds");
  const auto& status = run.status;
  // The whole error stream; a stream that is not valid UTF-8 as a whole counts as empty.
  const std::string errors = is_valid_utf8(run.stderr_bytes) ? run.stderr_bytes : std::string();
  if (status.success()) {
    // A clean exit without a result line is still an error, since there is nothing to return.
    if (!result) return fail("Smart Layout worker returned invalid data.");
    return std::move(*result);
  }
  return fail(failed_run_message(errors, "Smart Layout analysis gagal."));
}

}  // namespace tarvoni::processing
