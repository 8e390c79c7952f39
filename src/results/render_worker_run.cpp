/*
 * Runs one prepared render command and turns its outcome into a JSON value or an error text.
 * run_render_worker leaves the process to the shared runner, then judges the exit status, and
 * after a failed exit clears the temporary file. That file is found again by its name alone, so
 * the clip index and token must be the ones the command was built with.
 */
#include "results/render_worker_run.hpp"

#include <chrono>
#include <cstdio>
#include <thread>

#include "core/utf8.hpp"
#include "processing/worker_run.hpp"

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
    // remove gives false without an error when the file is already gone, so only a real error
    // reaches the lines below.
    if (fs::remove(file, error) || !error) return;
    if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) return;
    // No pause follows the last attempt, so the calling thread sleeps at most 29 times, about 2.9
    // seconds.
    if (attempt < 30) std::this_thread::sleep_for(100ms);
  }
}

Result<Json> run_render_worker(platform::ProcessOptions command, const processing::RenderJob& job,
                               const fs::path& result_folder, std::uint64_t clip_index, std::string_view render_token) {
  // A cancel that came before the start ends here, with no process started.
  if (job.cancelled->load()) return fail(std::string(kRenderCancelled));
  const auto outcome = TRY(processing::run_worker_with_progress(
      std::move(command), {.render = &job},
      {"Timing adjustment gagal dimulai: ", "Output timing adjustment tidak tersedia.",
       "Log timing adjustment tidak tersedia.", "Proses timing adjustment hilang.",
       "Timing adjustment gagal dipantau: "}));
  if (!outcome.status.success()) {
    // The removal comes before the cancel test so that a cancelled run is cleaned up as well.
    remove_file_with_retry(result_folder, clip_index, render_token);
    // A cancel can itself be why the worker failed, so it takes precedence over whatever the
    // worker wrote to stderr.
    if (job.cancelled->load()) return fail(std::string(kRenderCancelled));
    // Text that is not valid UTF-8 counts as nothing said.
    // (Both arms are views: a std::string arm would make the view dangle into a temporary copy.)
    const std::string_view said =
        is_valid_utf8(outcome.stderr_bytes) ? std::string_view(outcome.stderr_bytes) : std::string_view();
    return fail(processing::failed_run_message(said, "Timing adjustment gagal."));
  }
  auto value = processing::single_json_value(outcome.stdout_bytes);
  if (!value) return fail("Timing worker returned invalid data.");
  return std::move(*value);
}

}  // namespace tarvoni::results
