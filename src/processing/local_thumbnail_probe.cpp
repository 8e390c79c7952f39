/*
 * Turns a video path into a cached preview image in two steps. prepare_local_thumbnail checks the
 * video and works out where its image belongs, without starting a worker; extract_local_thumbnail
 * then takes that request, runs the worker and passes its output to read_thumbnail_output. Errors
 * stand for refused input, runs that could not start and unreadable output, while a run that
 * yields no image answers null.
 */
#include "processing/local_thumbnail_probe.hpp"

#include <system_error>

#include "app/folders.hpp"
#include "contract/worker_request.hpp"
#include "processing/json_members.hpp"
#include "processing/path_hash.hpp"
#include "processing/source_quality_probe.hpp"
#include "processing/worker_run.hpp"

namespace tarvoni::processing {

namespace fs = std::filesystem;

std::string thumbnail_file_name(const fs::path& canonical_video) {
  KeyStream key;
  key.path(canonical_video);
  return key.hash_hex() + ".preview.jpg";
}

Result<ThumbnailRequest> prepare_local_thumbnail(std::string_view path) {
  const auto canonical = canonical_existing_path(fs::path(std::string(path)));
  if (!canonical) return fail("Berkas video tidak tersedia.");
  if (!is_supported_video(*canonical)) return fail("Format berkas tidak didukung.");
  const auto data_dir = TRY(app::app_data_dir_path());
  ThumbnailRequest request;
  request.video = *canonical;
  request.destination = data_dir / app::kCacheFolderName / "thumbnails" / thumbnail_file_name(*canonical);
  std::error_code error;
  // A missing file and a failed lookup both count as not there. extract_local_thumbnail does not
  // look at exists, so it is up to the caller to skip the run.
  request.exists = fs::is_regular_file(request.destination, error) && !error;
  return request;
}

Result<Json> extract_local_thumbnail(app::AppHandle& app, ProcessingState& processing, const ThumbnailRequest& request,
                                     const WorkerSearch& search) {
  // Held until this function returns, so the output is read before the next turn starts.
  auto render_turn = processing.render_lock->lock();
  if (!render_turn) return fail("Antrean render tidak tersedia.");

  contract::WorkerRequest thumbnail("--local-thumbnail", request.video.string());
  thumbnail.set("--thumbnail-dest", request.destination.string());
  const OnceRun run = run_worker_once(worker_process(TRY(worker_command(app, search)), thumbnail.to_argv()));
  // A run stopped at its time limit is a failed extraction, which answers no thumbnail.
  if (run.timed_out()) return Json(nullptr);
  if (run.fault) return fail("Ekstraksi thumbnail gagal dimulai: " + run.fault_text);
  return read_thumbnail_output(run.output);
}

Result<Json> read_thumbnail_output(const platform::ProcessOutput& output) {
  // The exit status comes first: the output of a failed run is not parsed, so broken text there
  // gives null and not the error below.
  if (!output.status.success()) return Json(nullptr);
  // The whole output must be the one value (a log line before it spoils it).
  auto value = parse_json(output.stdout_bytes);
  if (!value) return fail("Worker returned invalid data.");
  if (auto path = text_member(*value, "thumbnail_path")) return Json(std::move(*path));
  return Json(nullptr);
}

}  // namespace tarvoni::processing
