#include "results/clip_metadata_path.hpp"

#include "app/folders.hpp"
#include "core/path_containment.hpp"
#include "results/canonical_path.hpp"

namespace tarvoni::results {

namespace fs = std::filesystem;

namespace {

template <class InsideRule>
Result<fs::path> checked_metadata_path(std::string_view metadata_path, InsideRule&& inside) {
  auto canonical = canonical_path(fs::path(std::string(metadata_path)));
  if (!canonical) return fail(std::string(kMetadataUnavailable));
  // Exact name as stored on disk: "Metadata.json" is someone else's file.
  if (!inside(*canonical) || canonical->filename() != kMetadataFileName)
    return fail(std::string(kMetadataOutsideResults));
  return *canonical;
}

}  // namespace

Result<fs::path> resolve_clip_metadata_path(app::AppHandle& app, std::string_view metadata_path,
                                            const std::optional<std::string>& render_output_dir) {
  const fs::path default_root = TRY(app::output_root_dir());
  const fs::path root = TRY(app::resolve_output_dir(app, render_output_dir, default_root, app::kRenderFolderLabel, app::FolderUse::read));
  return checked_metadata_path(metadata_path, [&](const fs::path& path) { return path_is_within(path, root); });
}

Result<fs::path> resolve_approved_metadata_path(const app::ApprovedFolders& approved, std::string_view metadata_path) {
  return checked_metadata_path(metadata_path, [&](const fs::path& path) { return approved.covers(path); });
}

}  // namespace tarvoni::results
