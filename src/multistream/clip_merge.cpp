/*
 * Merges clips by running the worker once and turning its output into one answer. run_merge_job
 * takes its turn among the renders, prepare_merge checks the request and builds the command, and
 * run_merge_worker starts it and sorts its lines with read_merge_line. merge_answer then weighs
 * the exit status against what was said. The cancel flag is read again after each wait, because a
 * cancel can arrive while the job stands in line or while the worker runs.
 */
#include "multistream/clip_merge.hpp"

#include "app/folders.hpp"
#include "app/output_dir_resolver.hpp"
#include "app/worker_folder_settings.hpp"
#include "contract/worker_request.hpp"
#include "core/random.hpp"
#include "core/utf8.hpp"
#include "processing/compute_settings.hpp"
#include "processing/process_registry.hpp"
#include "processing/render_cancellation.hpp"
#include "processing/worker_run.hpp"
#include "results/merge_checks.hpp"

namespace tarvoni::multistream {

namespace fs = std::filesystem;

// A given id is used unchanged, even an empty one; a new one is made only when the option holds
// nothing.
std::string merge_job_id(const std::optional<std::string>& job_id) {
  return job_id ? *job_id : "merge:" + new_uuid_v4_simple();
}

// The checks stop at the first refusal. 200 clips pass and 201 do not. The name is measured after
// trimming, so outer blanks do not count towards the 80, and a name that sanitize_file_name_chars
// objects to is refused instead of silently altered. The caller must go on with the returned name,
// not with request.name.
Result<std::string> check_merge_request(const MergeRequest& request) {
  if (request.clips.empty() || request.clips.size() > 200) return fail("Pilih 1 sampai 200 klip untuk digabungkan.");
  if (request.transition != "cut" && request.transition != "fade") return fail("Transisi merge tidak valid.");
  std::string name(trim_unicode(request.name));
  if (name.empty() || utf8_length(name) > 80 || results::sanitize_file_name_chars(name))
    return fail("Nama hasil merge tidak valid.");
  return name;
}

// The request and every clip are checked before the merge folder is created, so a bad clip leaves
// no new merge folder behind. Each TRY returns the first error, and the later steps then do not
// run.
Result<PreparedMerge> prepare_merge(app::AppHandle& app, const MergeRequest& request,
                                    const processing::WorkerSearch& search) {
  const std::string name = TRY(check_merge_request(request));
  const fs::path root = TRY(app::output_root_dir());
  const fs::path render_dir =
      TRY(app::resolve_output_dir(app, request.render_output_dir, root, app::kRenderFolderLabel));
  Json items = Json::array();
  // Clips are pushed in request order, which is the order of the merge. One clip that cannot be
  // normalised refuses the whole request.
  for (const auto& clip : request.clips) items.push_back(TRY(results::normalize_merge_item(render_dir, clip)));
  const fs::path output_dir = render_dir / "Multi-Stream" / "Merged Clips";
  if (auto made = app::create_dir_all(output_dir); !made)
    return fail(made.error().context("Folder merge gagal dibuat: "));

  const fs::path data_dir = TRY(app::app_data_dir_path());
  const std::string ffmpeg = processing::resource_tool_or_name(app, processing::kFfmpegToolName, search);
  const std::string ffprobe = processing::resource_tool_or_name(app, processing::kFfprobeToolName, search);
  auto worker = TRY(processing::worker_command(app, search));
  platform::ProcessOptions command = processing::worker_process(std::move(worker));
  app::gpu_runtime_dir(command, data_dir);
  TRY_STATUS(processing::apply_compute_settings(command, request.options));

  // The strict handler throws on text that is not valid UTF-8 instead of replacing it, since a
  // replaced byte in a path would name another file. The limit includes the end byte, so 131,071
  // bytes of text pass and 131,072 are refused.
  std::string items_text;
  try {
    items_text = items.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception& error) {
    return fail(error.what());
  }
  // All items travel as one argument, which the system caps; a list past the cap would make the
  // start fail with a bare system error, so it is refused here with what to do about it.
  if (items_text.size() + 1 > kMaxArgumentBytes)
    return fail("Daftar klip merge terlalu panjang untuk dikirim ke worker (" + std::to_string(items_text.size()) +
                " byte, batas " + std::to_string(kMaxArgumentBytes - 1) +
                " byte). Kurangi jumlah klip atau pindahkan klip ke folder dengan path lebih pendek.");

  contract::WorkerRequest merge("--merge-clips", items_text);
  merge.set("--merge-name", name)
      .set("--merge-transition", request.transition)
      .set("--output-dir", output_dir.string())
      .set("--ffmpeg", ffmpeg)
      .set("--ffprobe", ffprobe)
      .set_switch("--merge-audio-normalize", request.audio_normalize);
  // Appended, so arguments that worker_process has already placed in argv stay in front of the
  // merge options.
  for (auto& part : merge.to_argv()) command.argv.push_back(std::move(part));
  // The name must match the one the worker writes to, or the clean-up after a failed merge misses
  // the file: "Best" gives ".Best.merging.mp4".
  return PreparedMerge{std::move(command), output_dir / ("." + name + ".merging.mp4")};
}

// The value is moved out only once its type has matched, as the iterator in type points into it.
// Lines that are no event give nothing rather than an error, so stray output does not end the
// merge.
std::optional<MergeLine> read_merge_line(std::string_view line) {
  if (!is_valid_utf8(line)) return std::nullopt;
  auto value = parse_json(line);
  if (!value || !value->is_object()) return std::nullopt;
  const auto type = value->find("type");
  if (type == value->end() || !type->is_string()) return std::nullopt;
  if (*type == "multistream_merge_progress") return MergeLine{MergeLineKind::Progress, std::move(*value)};
  if (*type == "multistream_merge_completed") return MergeLine{MergeLineKind::Completed, std::move(*value)};
  return std::nullopt;
}

// The exit status comes first: a completion object from a worker that then failed is discarded,
// and a success without one is still an error.
Result<Json> merge_answer(const platform::ExitStatus& status, std::optional<Json> completed,
                          std::string_view stderr_bytes) {
  if (status.success()) {
    if (completed) return std::move(*completed);
    return fail("Worker merge tidak mengembalikan hasil.");
  }
  // Output that is not valid UTF-8 counts as nothing said.
  const std::string_view error_text = is_valid_utf8(stderr_bytes) ? trim_unicode(stderr_bytes) : std::string_view();
  return fail(error_text.empty() ? std::string("Merge klip gagal.") : std::string(error_text));
}

namespace {

// The worker run: its progress lines go to the interface as they come, the last completion object
// is kept for the answer; a cancel ends the worker held in the job's slot.
Result<Json> run_merge_worker(app::AppHandle& app, platform::ProcessOptions command, const processing::RenderJob& job) {
  // Preparing can take a while, so a cancel that came during it is caught here before a process is
  // started.
  if (job.cancelled->load()) return fail(kMergeCancelled);
  std::optional<Json> completed;
  auto on_line = [&](std::string line) {
    auto read = read_merge_line(line);
    if (!read) return;
    if (read->kind == MergeLineKind::Progress) {
      (void)app.emit_all(kMergeProgressEvent, read->value);
    } else {
      // A later completion object replaces an earlier one.
      completed = std::move(read->value);
    }
  };
  // The handler refers to completed and app by reference, so both must outlive the run. The five
  // texts are the messages for the steps that can fail, in the order the run expects.
  const auto outcome = TRY(processing::run_worker_with_progress(
      std::move(command), {.on_line = on_line, .render = &job},
      {"Merge gagal dimulai: ", "Progress merge tidak tersedia.", "Log merge tidak tersedia.", "Proses merge hilang.",
       "Merge gagal dipantau: "}));
  // Looked at before the exit status, because a worker ended by a cancel would otherwise be
  // reported as a failed merge.
  if (job.cancelled->load()) return fail(kMergeCancelled);
  return merge_answer(outcome.status, std::move(completed), outcome.stderr_bytes);
}

}  // namespace

// The registration is taken by value, so the job reference drawn from it stays valid and the job
// stays registered until this function returns.
Result<Json> run_merge_job(app::AppHandle& app, const std::shared_ptr<processing::ProcessingState>& processing,
                           processing::RenderJobRegistration registration, const MergeRequest& request,
                           const processing::WorkerSearch& search) {
  // Given back in reverse order on every way out: the label, the render lock, the registration.
  const processing::RenderJob& job = registration.job();
  // An error and an empty turn are different answers: the first is passed on as it is, the second
  // means the job was cancelled while it waited.
  auto turn = TRY(processing::acquire_render_slot(*processing, job));
  if (!turn) return fail(kMergeCancelled);
  auto label = TRY(processing::guard_processing(processing, "merge:" + job.job_id));
  if (job.cancelled->load()) return fail(kMergeCancelled);
  auto prepared = TRY(prepare_merge(app, request, search));
  auto result = run_merge_worker(app, std::move(prepared.command), job);
  // Covers failure and cancel alike. An error return from prepare_merge leaves earlier, when no
  // worker has run and there is nothing to remove. A missing file is no error for remove, and any
  // other error is ignored so that the merge's own result is what the caller sees.
  if (!result) {
    std::error_code ignored;
    std::filesystem::remove(prepared.partial, ignored);
  }
  return result;
}

}  // namespace tarvoni::multistream
