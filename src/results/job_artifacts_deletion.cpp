/*
 * Deletes a job's result folder, source video and cache folder, each only when the request asks
 * for it. The key and the cache path are settled before anything is removed; the parts then run in
 * turn and share one result object, where each sets its own flag or adds an error. A refused part
 * does not stop the next. For the result folder and the source, a path that no longer exists
 * counts as removed, so repeating a request succeeds.
 */
#include "results/job_artifacts_deletion.hpp"

#include <system_error>

#include "app/folders.hpp"
#include "core/os_error.hpp"
#include "processing/resume_key.hpp"
#include "processing/worker_launch.hpp"
#include "results/canonical_path.hpp"
#include "results/clip_metadata_path.hpp"

namespace tarvoni::results {

namespace fs = std::filesystem;

namespace {

// "/" counts as one component, then one per folder name: /home/ana/x is the shallowest folder
// that may go.
constexpr std::size_t kMinimumResultDepth = 4;

// The empty part that a trailing slash produces is skipped, so "/home/ana/x" and "/home/ana/x/"
// both count 4: "/", "home", "ana" and "x".
std::size_t component_count(const fs::path& path) {
  std::size_t count = 0;
  for (const auto& part : path) {
    if (!part.empty()) ++count;
  }
  return count;
}

bool is_regular_entry(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// metadata.json, else highlights.json, else an entry ending in ".highlight.json" (exact case).
bool holds_result_marker(const fs::path& folder) {
  // The two fixed names are tried first, which spares listing the folder in the usual case.
  if (is_regular_entry(folder / kMetadataFileName) || is_regular_entry(folder / "highlights.json")) return true;
  std::error_code error;
  fs::directory_iterator entries(folder, fs::directory_options::skip_permission_denied, error);
  if (error) return false;
  for (auto it = entries; it != fs::directory_iterator(); it.increment(error)) {
    if (error) return false;
    if (it->path().filename().string().ends_with(".highlight.json")) return true;
  }
  return false;
}

// True when the canonical folder lies strictly below an approved output folder (the root
// itself holds every result and is never one).
bool lies_below_output_root(const app::ApprovedFolders& approved, const fs::path& folder) {
  // Testing the parent as well is what excludes the root: with only /home/ana/out approved, that
  // folder fails because /home/ana is not covered, while /home/ana/out/job passes. "/" is its own
  // parent and is ruled out by the comparison.
  return approved.covers(folder) && folder.has_parent_path() && folder.parent_path() != folder &&
         approved.covers(folder.parent_path());
}

void delete_output_dir(const app::ApprovedFolders& approved, const std::string& output_dir,
                       DeleteArtifactsResult& result) {
  // The checks and the removal below all use this resolved path, so they concern the real folder
  // and not a link leading to it.
  auto folder = canonical_path(fs::path(output_dir));
  if (!folder) {
    if (is_not_found(folder.error())) {
      result.output_removed = true;
    } else {
      result.errors.push_back("Folder hasil tidak dapat diperiksa: " + os_error_text(folder.error()));
    }
    return;
  }
  std::error_code error;
  if (!fs::is_directory(*folder, error)) {
    result.errors.emplace_back("Path folder hasil bukan direktori.");
    return;
  }
  // /home/ana counts 3 and is refused even if an approved folder would cover it.
  if (component_count(*folder) < kMinimumResultDepth) {
    result.errors.emplace_back("Path folder hasil terlalu dangkal untuk dianggap folder output Tarvoni.");
    return;
  }
  if (!lies_below_output_root(approved, *folder)) {
    result.errors.emplace_back("Folder hasil berada di luar folder output Tarvoni.");
    return;
  }
  if (!holds_result_marker(*folder)) {
    result.errors.emplace_back(
        "Folder ini tidak dikenali sebagai folder hasil Tarvoni (tidak ada metadata.json atau *.highlight.json).");
    return;
  }
  // remove_all removes links as links: a link inside the folder never takes its target along.
  fs::remove_all(*folder, error);
  // The removal may have stopped halfway; the flag stays false although some entries can be gone
  // already.
  if (error) {
    result.errors.push_back("Folder hasil gagal dihapus: " + os_error_text(error));
    return;
  }
  result.output_removed = true;
}

// Without confirmation the path is not even looked up, so a missing source is also reported as an
// error then.
void delete_source(const std::string& source_path, bool confirmed, DeleteArtifactsResult& result) {
  if (!confirmed) {
    result.errors.emplace_back("Penghapusan berkas sumber butuh konfirmasi eksplisit.");
    return;
  }
  auto source = canonical_path(fs::path(source_path));
  if (!source) {
    if (is_not_found(source.error())) {
      result.source_removed = true;
    } else {
      result.errors.push_back("Berkas sumber tidak dapat diperiksa: " + os_error_text(source.error()));
    }
    return;
  }
  // A single file is removed, never a tree.
  if (processing::is_supported_video(*source)) {
    std::error_code error;
    fs::remove(*source, error);
    if (error) {
      result.errors.push_back("Berkas sumber gagal dihapus: " + os_error_text(error));
      return;
    }
    result.source_removed = true;
    return;
  }
  std::error_code error;
  // Nothing is deleted on this path; the test only chooses between the two messages.
  result.errors.emplace_back(fs::is_regular_file(*source, error) ? "Berkas sumber bukan format video yang didukung."
                                                                 : "Path sumber bukan berkas.");
}

void delete_cache(const fs::path& cache_folder, DeleteArtifactsResult& result) {
  std::error_code error;
  // `symlink_status` describes the link itself; `status` would follow it, and the link branch
  // below could never be taken.
  const auto status = fs::symlink_status(cache_folder, error);
  if (error && !is_not_found(error)) {
    result.errors.push_back("Cache gagal dihapus: " + os_error_text(error));
    return;
  }
  // A not-found error is dropped here. Neither branch then runs, and a cache that never existed is
  // reported as removed.
  error.clear();
  if (fs::is_symlink(status)) {
    // A link in the cache's place goes alone; what it points at is not the cache.
    fs::remove(cache_folder, error);
  } else if (fs::is_directory(status)) {
    fs::remove_all(cache_folder, error);
  }
  if (error) {
    result.errors.push_back("Cache gagal dihapus: " + os_error_text(error));
    return;
  }
  result.cache_removed = true;
}

}  // namespace

OrderedJson DeleteArtifactsResult::to_json() const {
  OrderedJson out = OrderedJson::object();
  out["output_removed"] = output_removed;
  out["source_removed"] = source_removed;
  out["cache_removed"] = cache_removed;
  out["errors"] = errors;
  return out;
}

Result<DeleteArtifactsResult> delete_job_artifacts(const app::ApprovedFolders& approved,
                                                   const DeleteArtifactsRequest& request) {
  // Tested even when the cache is to stay, so a bad key stops the whole request before the result
  // folder or source is touched.
  if (!processing::is_valid_resume_key(request.resume_key)) return fail(std::string(processing::kInvalidResumeKey));
  fs::path cache_folder;
  // Resolved ahead of the deletions: if the data folder cannot be found, the call fails with
  // everything still in place.
  if (request.delete_cache)
    cache_folder = processing::resume_cache_dir(TRY(app::app_data_dir_path()), request.resume_key);

  DeleteArtifactsResult result;
  if (request.output_dir) delete_output_dir(approved, *request.output_dir, result);
  if (request.source_path) delete_source(*request.source_path, request.source_confirmed, result);
  if (request.delete_cache) delete_cache(cache_folder, result);
  return result;
}

}  // namespace tarvoni::results
