/*
 * Vets the source videos a clip record names before a command hands that record to the worker. The
 * caller's path is first resolved to a canonical metadata path inside the render root, and only
 * that path goes to the check, which tests the source fields one at a time. The first field that
 * fails ends it with a refusal.
 */
#include "results/clip_record_source.hpp"

#include "app/folders.hpp"
#include "app/job_sources.hpp"
#include "app/local_file_grants.hpp"
#include "app/result_record_names.hpp"
#include "core/json.hpp"
#include "core/path_containment.hpp"
#include "platform/atomic_file.hpp"
#include "results/canonical_path.hpp"
#include "results/clip_metadata_path.hpp"

namespace tarvoni::results {

namespace fs = std::filesystem;

Status check_clip_record_source(const app::ApprovedFolders& approved, const fs::path& metadata) {
  auto text = platform::read_regular_file(metadata, kMaxMetadataBytes);
  auto document = text ? parse_json(*text) : std::nullopt;
  if (!document || !document->is_object()) return {};
  const std::optional<fs::path> data_folder = app::canonical_app_data_dir();
  for (const std::string_view field : app::kResultSourceFields) {
    const std::string key(field);
    // Asking contains first keeps operator[] from inserting a null member for an absent key.
    const Json* value = document->contains(key) ? &(*document)[key] : nullptr;
    if (!value || !value->is_string() || value->get_ref<const std::string&>().empty()) continue;
    const fs::path named(value->get<std::string>());
    const auto source = canonical_path(named);
    if (!source) {
      if (is_not_found(source.error())) continue;
      return fail(std::string(kClipSourceOutside));  // there, but not reachable to check
    }
    // The folder tests use only the canonical path, so a link lying in an approved folder counts
    // by where it leads. Dialog picks are looked up under both the recorded and the canonical
    // name.
    if (approved.covers(*source) || (data_folder && path_is_within(*source, *data_folder)) ||
        app::was_chosen_in_dialog(named) || app::was_chosen_in_dialog(*source) || app::is_job_source(*source))
      continue;
    return fail(std::string(kClipSourceOutside));
  }
  return {};
}

Result<fs::path> resolve_clip_record_for_source(app::AppHandle& app, std::string_view metadata_path,
                                                const std::optional<std::string>& render_output_dir) {
  fs::path metadata = TRY(resolve_clip_metadata_path(app, metadata_path, render_output_dir));
  TRY_STATUS(check_clip_record_source(app::approved_folders(), metadata));
  return metadata;
}

}  // namespace tarvoni::results
