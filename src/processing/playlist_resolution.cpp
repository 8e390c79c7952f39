/*
 * Fetches a playlist's entries through one worker run and returns the JSON the worker printed. The
 * address is checked before anything is started, and the run is then judged in a fixed order:
 * fault, exit status, output.
 */
#include "processing/playlist_resolution.hpp"

#include "contract/worker_request.hpp"
#include "core/url.hpp"
#include "processing/worker_run.hpp"

namespace tarvoni::processing {

Result<Json> resolve_playlist(app::AppHandle& app, std::string_view url, const WorkerSearch& search) {
  if (!is_http_url(url)) return fail("Invalid or unsupported playlist URL.");
  const OnceRun run = run_worker_once(worker_process(
      TRY(worker_command(app, search)), contract::WorkerRequest("--resolve-playlist", std::string(url)).to_argv()));
  // The exit status and the output are used only once a fault is ruled out.
  if (run.fault) return fail("Unable to read playlist: " + run.fault_text);
  if (!run.output.status.success())
    return fail(failed_run_message(run.output.stderr_bytes, "Unable to read playlist."));
  // Raw bytes: a document that is not valid UTF-8 is no document.
  if (auto value = parse_json(run.output.stdout_bytes)) return std::move(*value);
  return fail("Playlist worker returned invalid data.");
}

}  // namespace tarvoni::processing
