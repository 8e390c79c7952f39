#include "results/render_worker_run.hpp"

#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

#include "core/utf8.hpp"
#include "processing/pipe_drain.hpp"
#include "processing/render_cancellation.hpp"
#include "processing/worker_launch.hpp"
#include "results/editor_worker_run.hpp"

namespace tarvoni::results {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string adjusted_temporary_name(std::uint64_t clip_index, std::string_view render_token) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%02llu", static_cast<unsigned long long>(clip_index));
  return "clip-" + std::string(digits) + "-adjusted-" + std::string(render_token) + ".tmp.mp4";
}

void remove_file_with_retry(const fs::path& folder, std::uint64_t clip_index, std::string_view render_token) {
  const fs::path file = folder / adjusted_temporary_name(clip_index, render_token);
  for (int attempt = 1; attempt <= 30; ++attempt) {
    std::error_code error;
    if (fs::remove(file, error) || !error) return;
    if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) return;
    if (attempt < 30) std::this_thread::sleep_for(100ms);
  }
}

Result<Json> run_render_worker(platform::ProcessOptions command, const processing::RenderJob& job,
                               const fs::path& result_folder, std::uint64_t clip_index, std::string_view render_token) {
  if (job.cancelled->load()) return fail(std::string(kRenderCancelled));
  command.kill_on_close = true;
  auto started = platform::start_process(command);
  if (!started) return fail("Timing adjustment gagal dimulai: " + started.error());
  platform::Process process = std::move(*started);
  auto job_handle = processing::assign_worker_job_object(process);
  if (!job_handle) {
    (void)process.terminate();
    (void)process.wait();
    return fail(job_handle.error());
  }
  auto stdout_pipe = process.take_stdout();
  if (!stdout_pipe) return fail("Output timing adjustment tidak tersedia.");
  auto output = std::async(std::launch::async,
                           [pipe = std::move(*stdout_pipe)]() mutable { return processing::drain_pipe_bytes(std::move(pipe)); });
  auto stderr_pipe = process.take_stderr();
  if (!stderr_pipe) {
    job_handle->close();
    return fail("Log timing adjustment tidak tersedia.");
  }
  auto errors = std::async(std::launch::async, [pipe = std::move(*stderr_pipe)]() mutable {
    // Text that is not valid UTF-8 counts as nothing said.
    std::string bytes = processing::drain_pipe_bytes(std::move(pipe));
    return is_valid_utf8(bytes) ? bytes : std::string();
  });
  // Any way out from here closes the job handle (ending the worker) before the readers are waited
  // for, since the futures block in their destructors.
  auto end_job = [&] { job_handle->close(); };

  {
    auto slot = job.process->lock();
    if (!slot) {
      end_job();
      return fail(std::string(processing::kRenderStateUnavailable));
    }
    (*slot)->emplace(std::move(process));
    if (job.cancelled->load()) (void)(**slot)->terminate();
  }
  for (;;) {
    {
      auto slot = job.process->lock();
      if (!slot) {
        end_job();
        return fail(std::string(processing::kRenderStateUnavailable));
      }
      if (!(*slot)->has_value()) break;
      if (job.cancelled->load()) (void)(**slot)->terminate();
      auto exited = (**slot)->try_wait();
      if (!exited) {
        end_job();
        return fail(exited.error());
      }
      if (exited->has_value()) break;
    }
    std::this_thread::sleep_for(50ms);
  }
  std::optional<platform::Process> finished;
  {
    auto slot = job.process->lock();
    if (!slot) {
      end_job();
      return fail(std::string(processing::kRenderStateUnavailable));
    }
    finished = std::move(**slot);
    (*slot)->reset();
  }
  if (!finished) {
    end_job();
    return fail("Proses timing adjustment hilang.");
  }
  auto status = finished->wait();
  end_job();
  const std::string stdout_bytes = output.get();
  const std::string stderr_text = errors.get();
  if (!status) return fail("Timing adjustment gagal dipantau: " + status.error());
  if (!status->success()) {
    remove_file_with_retry(result_folder, clip_index, render_token);
    if (job.cancelled->load()) return fail(std::string(kRenderCancelled));
    const std::string message(trim_unicode(stderr_text));
    return fail(message.empty() ? std::string("Timing adjustment gagal.") : message);
  }
  auto value = single_json_value(stdout_bytes);
  if (!value) return fail("Timing worker returned invalid data.");
  return std::move(*value);
}

}  // namespace tarvoni::results
