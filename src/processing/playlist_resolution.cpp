#include "processing/playlist_resolution.hpp"

#include "core/url.hpp"
#include "processing/oneshot_run.hpp"

namespace tarvoni::processing {

Result<Json> resolve_playlist(app::AppHandle& app, std::string_view url, const WorkerSearch& search) {
  if (!is_http_url(url)) return fail("Invalid or unsupported playlist URL.");
  auto options = oneshot_options(TRY(worker_command(app, search)));
  append_flag(options, "--resolve-playlist", std::string(url));

  auto output = run_oneshot(std::move(options));
  if (!output) return fail("Unable to read playlist: " + output.error());
  if (!output->status.success()) return fail(failed_run_message(output->stderr_bytes, "Unable to read playlist."));
  // Raw bytes: a document that is not valid UTF-8 is no document.
  if (auto value = parse_json(output->stdout_bytes)) return std::move(*value);
  return fail("Playlist worker returned invalid data.");
}

}  // namespace tarvoni::processing
