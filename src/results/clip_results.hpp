#pragma once
// Reopening a finished result from the interface's history: its metadata.json, with only the
// clips whose files still exist, and a refusal when a clip or thumbnail lies outside the result
// folder (a metadata file can name any path; the interface would then show that file).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_handle.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::results {

// The metadata object with "clips" filtered, "metadata_path" (the canonical file) and
// "output_dir" (its folder) set, members sorted at every level, as the answer's compact text.
Result<CompactJsonText> load_clip_results(app::AppHandle& app, std::string_view metadata_path,
                                          const std::optional<std::string>& render_output_dir);

// One result of a batch: its metadata file and the render folder it belongs to (absent or blank:
// the default root).
struct ClipResultsRequest {
  std::string metadata_path;
  std::optional<std::string> render_output_dir;
};

// Many results in one call, for a page that reopens several at once: each render folder is
// resolved once for the whole batch. One entry per request, in order: {"ok": true, "value": <the
// answer of load_clip_results>} or {"ok": false, "error": <its refusal>}, as one compact text.
Result<CompactJsonText> load_clip_results_batch(app::AppHandle& app, const std::vector<ClipResultsRequest>& requests);

}  // namespace tarvoni::results
