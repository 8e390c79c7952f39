#include "processing/source_prefetch.hpp"

#include <future>
#include <thread>

#include "app/folders.hpp"
#include "app/worker_folder_settings.hpp"
#include "core/url.hpp"
#include "core/utf8.hpp"
#include "processing/oneshot_run.hpp"
#include "processing/pipe_drain.hpp"
#include "processing/prefetch_registry.hpp"
#include "processing/process_registry.hpp"
#include "processing/resume_key.hpp"
#include "processing/worker_output_relay.hpp"

namespace tarvoni::processing {

namespace fs = std::filesystem;

namespace {

std::string event_type(const Json& value) {
  if (!value.is_object()) return {};
  const auto type = value.find("type");
  if (type == value.end() || !type->is_string()) return {};
  return type->get<std::string>();
}

// Ends a started worker that this run will not keep: its job handle kills the process group.
void end_worker(platform::Process& process, std::optional<platform::JobHandle>& job) {
  if (job) job->close();
  (void)process.terminate();
  (void)process.wait();
}

}  // namespace

std::string prefetch_label(std::string_view resume_key) { return "prefetch:" + std::string(resume_key); }

Result<PrefetchRequest> begin_prefetch(PrefetchState& prefetches, std::string url, std::string resume_key,
                                       Json options) {
  if (!is_http_url(url)) return fail("Invalid or unsupported video URL.");
  if (!is_valid_resume_key(resume_key)) return fail(std::string(kInvalidResumeKey));
  // A prefetch under way keeps its flag and its worker.
  if (TRY(prefetch_running(prefetches, resume_key))) return fail(std::string(kPrefetchAlreadyRunning));
  PrefetchRequest request{std::move(url), std::move(resume_key), std::move(options), nullptr};
  request.cancel = TRY(find_prefetch(prefetches, request.resume_key));
  return request;
}

std::optional<Json> read_prefetch_stdout(app::AppHandle& app, platform::ReadPipe pipe) {
  std::optional<Json> failed;
  platform::LineReader lines(pipe);
  while (true) {
    auto line = lines.next();
    if (!line || !*line) break;
    const std::string text = utf8_lossy(**line);
    auto value = parse_worker_event_line(text);
    if (!value) {
      emit_worker_log(app, text);
      continue;
    }
    const std::string type = event_type(*value);
    if (type == "prefetch_progress") {
      (void)app.emit_all(kWorkerEventName, *value);
    } else if (type == "prefetch_failed") {
      failed = std::move(*value);
    }
  }
  pipe.close();
  return failed;
}

Status run_prefetch(app::AppHandle& app, const std::shared_ptr<ProcessingState>& processing, PrefetchState& prefetches,
                    const PrefetchRequest& request, const WorkerSearch& search) {
  if (request.cancel->load()) return fail("Prefetch dibatalkan sebelum dimulai.");
  const auto label = TRY(guard_processing(processing, prefetch_label(request.resume_key)));

  const fs::path data_dir = TRY(app::app_data_dir_path());
  const fs::path temp_dir = data_dir / app::kCacheFolderName / request.resume_key;
  const std::string ffmpeg = resource_tool_or_name(app, kFfmpegToolName, search);
  auto worker = TRY(worker_command(app, search));

  platform::ProcessOptions command = std::move(worker.command);
  if (worker.working_dir) command.working_dir = *worker.working_dir;
  append_flag(command, "--prefetch-source", request.url);
  append_flag(command, "--temp-dir", temp_dir.string());
  append_flag(command, "--ffmpeg", ffmpeg);
  append_flag(command, "--options-json", to_compact_json(app::ytdlp_settings(app, request.options)));
  command.stdin_mode = platform::Stdio::Pipe;
  command.stdout_mode = platform::Stdio::Pipe;
  command.stderr_mode = platform::Stdio::Pipe;
  command.kill_on_close = true;

  auto process = platform::start_process(command);
  if (!process) return fail("Prefetch gagal dimulai: " + process.error());
  std::optional<platform::JobHandle> job;
  if (auto assigned = assign_worker_job_object(*process); assigned) {
    job = std::move(*assigned);
  } else {
    end_worker(*process, job);
    return fail(assigned.error());
  }
  auto stdin_pipe = process->take_stdin();
  auto stdout_pipe = process->take_stdout();
  auto stderr_pipe = process->take_stderr();
  const char* missing = !stdin_pipe    ? "Prefetch stdin tidak tersedia."
                        : !stdout_pipe ? "Prefetch stdout tidak tersedia."
                        : !stderr_pipe ? "Prefetch stderr tidak tersedia."
                                       : nullptr;
  if (missing) {
    end_worker(*process, job);
    return fail(missing);
  }

  // The flag test and the entry happen under the lock that a cancel looks for the entry under, so
  // a cancel either finds the entry or is seen here.
  const int own_stdin = stdin_pipe->fd();
  {
    auto running = prefetches.running->lock();
    if (!running) {
      end_worker(*process, job);
      return fail(std::string(kPrefetchStateUnavailable));
    }
    if (request.cancel->load()) {
      end_worker(*process, job);
      return fail("Prefetch dibatalkan saat dimulai.");
    }
    if ((*running)->contains(request.resume_key)) {
      // Another call for this key got its worker registered first: keep that one.
      end_worker(*process, job);
      return fail(std::string(kPrefetchAlreadyRunning));
    }
    (*running)->emplace(request.resume_key, RunningPrefetch{std::move(*stdin_pipe), std::move(*job)});
  }

  std::packaged_task<std::optional<Json>()> reader(
      [&app, pipe = std::move(*stdout_pipe)]() mutable { return read_prefetch_stdout(app, std::move(pipe)); });
  std::packaged_task<std::string()> drain(
      [pipe = std::move(*stderr_pipe)]() mutable { return drain_pipe_text(std::move(pipe)); });
  auto failed_event = reader.get_future();
  auto error_text = drain.get_future();
  std::thread reader_thread(std::move(reader));
  std::thread drain_thread(std::move(drain));

  auto status = process->wait();
  if (!status) {
    reader_thread.detach();
    drain_thread.detach();
    return fail("Prefetch gagal dipantau: " + status.error());
  }
  reader_thread.join();
  drain_thread.join();
  const std::optional<Json> last_failure = failed_event.get();
  const std::string errors(trim_unicode(error_text.get()));

  RunningPrefetch finished;
  {
    auto running = prefetches.running->lock();
    if (!running) return fail(std::string(kPrefetchStateUnavailable));
    // Only this run's own entry. A cancel that raised this run's flag found the entry and removes
    // it itself after its grace period (it may have done so already, and the key may hold a newer
    // prefetch by now), so it is left to the cancel.
    if (auto found = (*running)->find(request.resume_key); !request.cancel->load() && found != (*running)->end() &&
                                                           found->second.stdin_pipe.fd() == own_stdin) {
      finished = std::move(found->second);
      (*running)->erase(found);
    }
  }

  if (status->success()) return {};
  if (last_failure) return fail(to_compact_json(*last_failure));
  if (!errors.empty()) return fail(errors);
  return fail("Prefetch gagal.");
}

}  // namespace tarvoni::processing
