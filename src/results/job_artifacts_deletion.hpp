#pragma once
// Deleting what a finished job left: its result folder, its source video (only when the user
// confirmed it) and its cache folder. Nothing outside Tarvoni's folders is ever removed: the
// result folder must lie below an approved output folder, be deep enough and hold a result
// marker; the source must be a video; links inside the removed folders are removed as links,
// never followed.
#include <optional>
#include <string>
#include <vector>

#include "app/approved_folders.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::results {

struct DeleteArtifactsRequest {
  std::optional<std::string> output_dir;
  std::optional<std::string> source_path;
  bool source_confirmed = false;
  std::string resume_key;
  bool delete_cache = false;
};

struct DeleteArtifactsResult {
  bool output_removed = false;
  bool source_removed = false;
  bool cache_removed = false;
  std::vector<std::string> errors;  // output folder, source, cache, in this order

  // {"output_removed", "source_removed", "cache_removed", "errors"} in this order.
  OrderedJson to_json() const;
};

// Fails only for an invalid resume key, or an unresolvable data folder when the cache is to go;
// every refusal or failure of one part lands in "errors".
Result<DeleteArtifactsResult> delete_job_artifacts(const app::ApprovedFolders& approved,
                                                   const DeleteArtifactsRequest& request);

}  // namespace tarvoni::results
