#pragma once
// Reopening a finished result from the interface's history: its metadata.json, with only the
// clips whose files still exist, and a refusal when a clip or thumbnail lies outside the result
// folder (a metadata file can name any path; the interface would then show that file).
#include <optional>
#include <string>
#include <string_view>

#include "app/app_handle.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::results {

// The metadata object with "clips" filtered, "metadata_path" (the canonical file) and
// "output_dir" (its folder) set; members sorted at every level.
Result<Json> load_clip_results(app::AppHandle& app, std::string_view metadata_path,
                               const std::optional<std::string>& render_output_dir);

}  // namespace tarvoni::results
