/*
 * Changes a clip's stored review status, or puts one of its earlier renderings back, by running
 * the worker once on the result's metadata file. Both functions go the same way: claim the shared
 * processing state, refuse bad arguments, resolve the metadata path, find the worker, lock the
 * result folder and pass on the JSON the worker answers. The metadata is neither read nor written
 * here. A failed step returns its error at once, so the steps after it don't happen.
 */
#include "results/clip_review.hpp"

#include <filesystem>

#include "app/approved_folders.hpp"
#include "contract/worker_request.hpp"
#include "core/path_containment.hpp"
#include "core/utf8.hpp"
#include "processing/media_input_checks.hpp"
#include "processing/process_registry.hpp"
#include "processing/worker_run.hpp"
#include "results/canonical_path.hpp"
#include "results/clip_metadata_path.hpp"
#include "results/result_folder_lock.hpp"

namespace tarvoni::results {

namespace fs = std::filesystem;

Result<Json> update_clip_review(app::AppHandle& app, const std::shared_ptr<processing::ProcessingState>& processing,
                                std::string_view metadata_path, std::uint64_t clip_index, std::string_view status,
                                const std::optional<std::string>& render_output_dir,
                                const processing::WorkerSearch& search) {
  auto guard = TRY(processing::guard_processing(processing, "clip-review"));
  // Zero is no clip index, and the status has to match one of the three words exactly: "Approved"
  // is refused.
  if (clip_index == 0 || (status != "approved" && status != "rejected" && status != "pending"))
    return fail("Status review clip tidak valid.");
  const fs::path metadata = TRY(resolve_clip_metadata_path(app, metadata_path, render_output_dir));
  auto worker = TRY(processing::worker_command(app, search));
  // Held in a named local so that the lock lasts until the return, past the end of the worker's
  // run; a temporary would be gone at the end of this line.
  const auto folder = lock_result_folder(metadata.parent_path());
  contract::WorkerRequest args("--review-metadata", metadata.string());
  args.set("--clip-index", std::to_string(clip_index)).set("--review-status", std::string(status));
  return processing::run_worker_whole(
      std::move(worker), args.to_argv(),
      {"Review clip gagal dimulai: ", "Review clip gagal.", "Review worker returned invalid data."});
}

Result<Json> restore_clip_version(app::AppHandle& app, const std::shared_ptr<processing::ProcessingState>& processing,
                                  std::string_view metadata_path, std::uint64_t clip_index,
                                  std::string_view version_path, const std::optional<std::string>& render_output_dir,
                                  const processing::WorkerSearch& search) {
  const std::string kInvalidTarget = "Target versi tidak valid.";
  auto guard = TRY(processing::guard_processing(processing, "clip-restore-version"));
  // Trimming serves only this test: a path of blanks is refused, while any other is looked up
  // below with its outer spaces.
  if (clip_index == 0 || trim_unicode(version_path).empty()) return fail(kInvalidTarget);
  const fs::path metadata = TRY(resolve_clip_metadata_path(app, metadata_path, render_output_dir));
  // The worker moves the named file into the clip's place: only a file of this result may be named.
  const auto version = canonical_path(fs::path(std::string(version_path)));
  // The comparison uses the canonical path, so links and ".." can't hide where the file lies. With
  // the metadata in /out/job, /out/job/old/1.mp4 passes and /out/other/1.mp4 fails; the last test
  // refuses /out/job itself.
  if (!version || !path_is_within(*version, metadata.parent_path()) || *version == metadata.parent_path())
    return fail(kInvalidTarget);
  const std::string ffprobe = processing::resource_tool_or_name(app, processing::kFfprobeToolName, search);
  auto worker = TRY(processing::worker_command(app, search));
  const auto folder = lock_result_folder(metadata.parent_path());
  contract::WorkerRequest args("--restore-version", metadata.string());
  args.set("--clip-index", std::to_string(clip_index))
      .set("--version-path", version->string())
      .set("--ffprobe", ffprobe);
  return processing::run_worker_whole(
      std::move(worker), args.to_argv(),
      {"Pulihkan versi gagal dimulai: ", "Pulihkan versi gagal.", "Restore worker returned invalid data."});
}

}  // namespace tarvoni::results
