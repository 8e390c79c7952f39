/*
 * Carries one source prefetch from the check of its input to the worker's exit. begin_prefetch
 * comes first and puts a fresh cancel flag into the request, which run_prefetch then tests before
 * and after starting the worker. While the worker runs, its stdin and job handle sit in the shared
 * running map, where a cancel on another thread finds them. Two threads read its output, one
 * relaying progress and one collecting error text, and the exit status decides the outcome.
 */
#include "processing/source_prefetch.hpp"

#include <future>
#include <thread>

#include "app/folders.hpp"
#include "app/worker_folder_settings.hpp"
#include "contract/worker_request.hpp"
#include "core/url.hpp"
#include "core/utf8.hpp"
#include "processing/json_members.hpp"
#include "processing/pipe_drain.hpp"
#include "processing/prefetch_registry.hpp"
#include "processing/process_registry.hpp"
#include "processing/resume_key.hpp"
#include "processing/worker_output_relay.hpp"
#include "processing/worker_run.hpp"

namespace tarvoni::processing {

namespace fs = std::filesystem;

// The prefix differs from the "worker:" of clip jobs, so equal ids of the two kinds are counted
// apart.
std::string prefetch_label(std::string_view resume_key) { return "prefetch:" + std::string(resume_key); }

// Two calls for one key can both pass the running test here, because the worker is registered only
// later. run_prefetch therefore tests again under the lock.
Result<PrefetchRequest> begin_prefetch(PrefetchState& prefetches, std::string url, std::string resume_key,
                                       Json options) {
  if (!is_http_url(url)) return fail(ErrorCode::invalid_input, "Invalid or unsupported video URL.");
  if (!is_valid_resume_key(resume_key)) return fail(std::string(kInvalidResumeKey));
  // A prefetch under way keeps its flag and its worker.
  if (TRY(prefetch_running(prefetches, resume_key))) return fail(std::string(kPrefetchAlreadyRunning));
  PrefetchRequest request{std::move(url), std::move(resume_key), std::move(options), nullptr};
  // The key was moved into the request above, so it is read from there.
  request.cancel = TRY(find_prefetch(prefetches, request.resume_key));
  return request;
}

// Reads until the stream ends, relaying progress as it arrives and keeping a failure event for the
// caller, who needs it only once the exit status is known. Other event types are passed over.
std::optional<Json> read_prefetch_stdout(app::AppHandle& app, platform::ReadPipe pipe) {
  std::optional<Json> failed;
  for_each_worker_output_line(
      pipe,
      [&](Json&& value) {
        const std::string type = text_member(value, "type").value_or("");
        if (type == "prefetch_progress") {
          (void)app.emit_all(kWorkerEventName, value);
        } else if (type == "prefetch_failed") {
          // A later failure event replaces an earlier one.
          failed = std::move(value);
        }
      },
      make_log_sink(app));
  pipe.close();
  return failed;
}

Status run_prefetch(app::AppHandle& app, const std::shared_ptr<ProcessingState>& processing, PrefetchState& prefetches,
                    const PrefetchRequest& request, const WorkerSearch& search) {
  // A cancel that came before the start costs no worker at all.
  if (request.cancel->load()) return fail("Prefetch dibatalkan sebelum dimulai.");
  // Held in a named local, so the label is given back on every way out of the function.
  const auto label = TRY(guard_processing(processing, prefetch_label(request.resume_key)));

  const fs::path data_dir = TRY(app::app_data_dir_path());
  const fs::path temp_dir = resume_cache_dir(data_dir, request.resume_key);
  const std::string ffmpeg = resource_tool_or_name(app, kFfmpegToolName, search);
  auto command = TRY(worker_command(app, search));
  contract::WorkerRequest flags("--prefetch-source", request.url);
  flags.set("--temp-dir", temp_dir.string())
      .set("--ffmpeg", ffmpeg)
      .set("--options-json", to_compact_json(app::ytdlp_settings(app, request.options)));
  // From here until the handles are in the running map, each early return has to end the worker
  // itself.
  auto worker = TRY(start_supervised_worker(std::move(command), flags.to_argv(), "Prefetch gagal dimulai: "));
  platform::Process& process = worker.process;
  // The pipes get different owners: stdin goes to the running map, stdout and stderr to one thread
  // each.
  auto stdin_pipe = process.take_stdin();
  auto stdout_pipe = process.take_stdout();
  auto stderr_pipe = process.take_stderr();
  const char* missing = !stdin_pipe    ? "Prefetch stdin tidak tersedia."
                        : !stdout_pipe ? "Prefetch stdout tidak tersedia."
                        : !stderr_pipe ? "Prefetch stderr tidak tersedia."
                                       : nullptr;
  if (missing) {
    end_started_worker(worker);
    return fail(missing);
  }

  // The flag test and the entry happen under the lock that a cancel looks for the entry under, so
  // a cancel either finds the entry or is seen here.
  const std::uint64_t run_id = next_prefetch_run_id();
  {
    auto running = prefetches.running->lock();
    if (!running) {
      end_started_worker(worker);
      return fail(std::string(kPrefetchStateUnavailable));
    }
    if (request.cancel->load()) {
      end_started_worker(worker);
      return fail("Prefetch dibatalkan saat dimulai.");
    }
    if ((*running)->contains(request.resume_key)) {
      // Another call for this key got its worker registered first: keep that one.
      end_started_worker(worker);
      return fail(std::string(kPrefetchAlreadyRunning));
    }
    (*running)->emplace(request.resume_key, RunningPrefetch{std::move(*stdin_pipe), std::move(worker.job), run_id});
  }

  // Both streams must be read while the worker runs: a full pipe would block its writes, and the
  // wait below would not return. The lambdas are mutable because each moves its captured pipe on.
  std::packaged_task<std::optional<Json>()> reader(
      [&app, pipe = std::move(*stdout_pipe)]() mutable { return read_prefetch_stdout(app, std::move(pipe)); });
  std::packaged_task<std::string()> drain(
      [pipe = std::move(*stderr_pipe)]() mutable { return drain_pipe_text(std::move(pipe)); });
  auto failed_event = reader.get_future();
  auto error_text = drain.get_future();
  std::thread reader_thread(std::move(reader));
  std::thread drain_thread(std::move(drain));

  auto status = process.wait();
  if (!status) {
    // Joining could block here, as the worker may still hold its pipes open, and destroying a
    // joinable thread would end the program. The detached reader goes on using `app`, which must
    // outlive it.
    reader_thread.detach();
    drain_thread.detach();
    return fail(status.error().context("Prefetch gagal dipantau: "));
  }
  // The threads end when their pipes do. After both joins the futures are ready and all progress
  // has been relayed.
  reader_thread.join();
  drain_thread.join();
  const std::optional<Json> last_failure = failed_event.get();
  // Trimmed, so error output of nothing but whitespace counts as empty and the general message is
  // used.
  const std::string errors(trim_unicode(error_text.get()));

  // Declared outside the locked block, so the handles close only after the lock is released.
  // Closing the job handle also ends processes the worker left behind.
  RunningPrefetch finished;
  {
    auto running = prefetches.running->lock();
    if (!running) return fail(std::string(kPrefetchStateUnavailable));
    // Only this run's own entry. A cancel that raised this run's flag found the entry and removes
    // it itself after its grace period (it may have done so already, and the key may hold a newer
    // prefetch by now), so it is left to the cancel.
    if (auto found = (*running)->find(request.resume_key);
        !request.cancel->load() && found != (*running)->end() && found->second.run_id == run_id) {
      finished = std::move(found->second);
      (*running)->erase(found);
    }
  }

  // A successful exit wins even if a failure event was seen. Otherwise the most specific message
  // is chosen: the worker's own failure event as JSON, then its error text, then a fixed sentence.
  if (status->success()) return {};
  if (last_failure) return fail(to_compact_json(*last_failure));
  if (!errors.empty()) return fail(errors);
  return fail("Prefetch gagal.");
}

}  // namespace tarvoni::processing
