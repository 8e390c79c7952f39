#include "results/clip_metadata_path.hpp"

#include <mutex>
#include <optional>

#include "app/folders.hpp"
#include "app/output_dir_resolver.hpp"
#include "core/utf8.hpp"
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

bool is_blank(const std::optional<std::string>& text) { return !text || trim_unicode(*text).empty(); }

// The default render root as last resolved for an application: the results page loads one result
// after another from it, and resolving it (approval, creation, canonical form, local-file scope)
// cost a third of each load. It is resolved again when the output root moves (the user's folders
// changed). The default root is always approved and the scope only grows, so a root resolved once
// stays valid; a chosen folder is resolved on every call, as its approval is the user's.
struct ResolvedDefaultRoot {
  const app::AppHandle* app = nullptr;
  fs::path default_root;
  fs::path root;
};

Result<fs::path> resolved_default_root(app::AppHandle& app) {
  const fs::path default_root = TRY(app::output_root_dir());
  static std::mutex mutex;
  static std::optional<ResolvedDefaultRoot> last;
  {
    std::lock_guard lock(mutex);
    if (last && last->app == &app && last->default_root == default_root) return last->root;
  }
  const fs::path root =
      TRY(app::resolve_output_dir(app, std::nullopt, default_root, app::kRenderFolderLabel, app::FolderUse::read));
  std::lock_guard lock(mutex);
  last = ResolvedDefaultRoot{&app, default_root, root};
  return root;
}

}  // namespace

Result<fs::path> resolve_render_root(app::AppHandle& app, const std::optional<std::string>& render_output_dir) {
  if (is_blank(render_output_dir)) return resolved_default_root(app);
  return app::resolve_output_dir(app, render_output_dir, fs::path(), app::kRenderFolderLabel, app::FolderUse::read);
}

Result<fs::path> resolve_metadata_in_root(std::string_view metadata_path, const fs::path& root) {
  return checked_metadata_path(metadata_path, [&](const fs::path& path) { return path_is_within(path, root); });
}

Result<fs::path> resolve_clip_metadata_path(app::AppHandle& app, std::string_view metadata_path,
                                            const std::optional<std::string>& render_output_dir) {
  return resolve_metadata_in_root(metadata_path, TRY(resolve_render_root(app, render_output_dir)));
}

Result<fs::path> resolve_approved_metadata_path(const app::ApprovedFolders& approved, std::string_view metadata_path) {
  return checked_metadata_path(metadata_path, [&](const fs::path& path) { return approved.covers(path); });
}

}  // namespace tarvoni::results
