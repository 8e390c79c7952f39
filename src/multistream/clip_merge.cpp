#include "multistream/clip_merge.hpp"

#include <future>

#include "app/folders.hpp"
#include "app/output_dir_resolver.hpp"
#include "app/worker_folder_settings.hpp"
#include "core/random.hpp"
#include "core/utf8.hpp"
#include "processing/compute_settings.hpp"
#include "processing/pipe_drain.hpp"
#include "processing/process_registry.hpp"
#include "processing/render_cancellation.hpp"
#include "results/merge_checks.hpp"

namespace tarvoni::multistream {

namespace fs = std::filesystem;

std::string merge_job_id(const std::optional<std::string>& job_id) {
  return job_id ? *job_id : "merge:" + new_uuid_v4_simple();
}

Result<std::string> check_merge_request(const MergeRequest& request) {
  if (request.clips.empty() || request.clips.size() > 200) return fail("Pilih 1 sampai 200 klip untuk digabungkan.");
  if (request.transition != "cut" && request.transition != "fade") return fail("Transisi merge tidak valid.");
  std::string name(trim_unicode(request.name));
  if (name.empty() || utf8_length(name) > 80 || results::sanitize_file_name_chars(name))
    return fail("Nama hasil merge tidak valid.");
  return name;
}

Result<PreparedMerge> prepare_merge(app::AppHandle& app, const MergeRequest& request,
                                               const processing::WorkerSearch& search) {
  const std::string name = TRY(check_merge_request(request));
  const fs::path root = TRY(app::output_root_dir());
  const fs::path render_dir = TRY(app::resolve_output_dir(app, request.render_output_dir, root, app::kRenderFolderLabel));
  Json items = Json::array();
  for (const auto& clip : request.clips) items.push_back(TRY(results::normalize_merge_item(render_dir, clip)));
  const fs::path output_dir = render_dir / "Multi-Stream" / "Merged Clips";
  if (auto made = app::create_dir_all(output_dir); !made) return fail("Folder merge gagal dibuat: " + made.error());

  const fs::path data_dir = TRY(app::app_data_dir_path());
  const std::string ffmpeg = processing::resource_tool_or_name(app, processing::kFfmpegToolName, search);
  const std::string ffprobe = processing::resource_tool_or_name(app, processing::kFfprobeToolName, search);
  auto worker = TRY(processing::worker_command(app, search));
  platform::ProcessOptions command = std::move(worker.command);
  if (worker.working_dir) command.working_dir = *worker.working_dir;
  app::gpu_runtime_dir(command, data_dir);
  TRY_STATUS(processing::apply_compute_settings(command, request.options));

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

  auto& argv = command.argv;
  for (auto& part : {std::string("--merge-clips"), items_text, std::string("--merge-name"), name,
                     std::string("--merge-transition"), request.transition, std::string("--output-dir"),
                     output_dir.string(), std::string("--ffmpeg"), ffmpeg, std::string("--ffprobe"), ffprobe})
    argv.push_back(part);
  if (request.audio_normalize) argv.emplace_back("--merge-audio-normalize");
  command.stdin_mode = platform::Stdio::Null;
  command.stdout_mode = platform::Stdio::Pipe;
  command.stderr_mode = platform::Stdio::Pipe;
  command.kill_on_close = true;
  return PreparedMerge{std::move(command), output_dir / ("." + name + ".merging.mp4")};
}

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

// Stops the worker held in the job's slot, if any (a broken slot lock stops nothing).
void stop_stored_worker(const processing::RenderJob& job) {
  if (auto slot = job.process->lock(); slot && (*slot)->has_value()) (void)(**slot)->terminate();
}

Result<Json> run_merge_worker(app::AppHandle& app, platform::ProcessOptions command, const processing::RenderJob& job) {
  if (job.cancelled->load()) return fail(kMergeCancelled);
  auto started = platform::start_process(command);
  if (!started) return fail("Merge gagal dimulai: " + started.error());
  platform::Process process = std::move(*started);
  auto job_handle = processing::assign_worker_job_object(process);
  if (!job_handle) {
    (void)process.terminate();
    (void)process.wait();
    return fail(job_handle.error());
  }
  auto stdout_pipe = process.take_stdout();
  if (!stdout_pipe) return fail("Progress merge tidak tersedia.");
  auto stderr_pipe = process.take_stderr();
  if (!stderr_pipe) return fail("Log merge tidak tersedia.");
  {
    auto slot = job.process->lock();
    if (slot) (*slot)->emplace(std::move(process));
  }
  if (job.cancelled->load()) stop_stored_worker(job);

  auto errors = std::async(std::launch::async, [pipe = std::move(*stderr_pipe)]() mutable {
    return processing::drain_pipe_bytes(std::move(pipe));
  });
  std::optional<Json> completed;
  bool stopped = false;
  processing::for_each_pipe_line(*stdout_pipe, [&](std::string line) {
    if (stopped) return;
    if (job.cancelled->load()) {
      stop_stored_worker(job);
      stopped = true;
      return;
    }
    auto read = read_merge_line(line);
    if (!read) return;
    if (read->kind == MergeLineKind::Progress) {
      (void)app.emit_all(kMergeProgressEvent, read->value);
    } else {
      completed = std::move(read->value);
    }
  });
  stdout_pipe->close();

  std::optional<platform::Process> finished;
  bool slot_broken = false;
  {
    auto slot = job.process->lock();
    if (!slot) {
      slot_broken = true;
    } else {
      finished = std::move(**slot);
      (*slot)->reset();
    }
  }
  // Whatever the worker left running goes now, so the error reader reaches its end.
  auto status = finished ? finished->wait() : Result<platform::ExitStatus>(fail(std::string()));
  job_handle->close();
  const std::string error_bytes = errors.get();
  if (slot_broken) return fail(std::string(processing::kRenderStateUnavailable));
  if (!finished) return fail("Proses merge hilang.");
  if (!status) return fail("Merge gagal dipantau: " + status.error());
  if (job.cancelled->load()) return fail(kMergeCancelled);
  return merge_answer(*status, std::move(completed), error_bytes);
}

}  // namespace

Result<Json> run_merge_job(app::AppHandle& app, const std::shared_ptr<processing::ProcessingState>& processing,
                           processing::RenderJobRegistration registration, const MergeRequest& request,
                           const processing::WorkerSearch& search) {
  // Given back in reverse order on every way out: the label, the render lock, the registration.
  const processing::RenderJob& job = registration.job();
  auto turn = TRY(processing::acquire_render_slot(*processing, job));
  if (!turn) return fail(kMergeCancelled);
  auto label = TRY(processing::guard_processing(processing, "merge:" + job.job_id));
  if (job.cancelled->load()) return fail(kMergeCancelled);
  auto prepared = TRY(prepare_merge(app, request, search));
  auto result = run_merge_worker(app, std::move(prepared.command), job);
  if (!result) {
    std::error_code ignored;
    std::filesystem::remove(prepared.partial, ignored);
  }
  return result;
}

}  // namespace tarvoni::multistream
