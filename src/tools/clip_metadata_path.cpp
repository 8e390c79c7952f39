/*
 * Accepts a metadata path from the caller only when it leads into the render folder. The file's
 * path is made canonical before the comparison, so ".." parts and links are judged by where they
 * really lead.
 */
#include "tools/clip_metadata_path.hpp"

#include <system_error>

#include "app/folders.hpp"

namespace tarvoni::tools {

namespace fs = std::filesystem;

// Comparing parts rather than text keeps "/out2/x" from passing as inside "/out".
bool is_inside_folder(const fs::path& path, const fs::path& folder) {
  auto inner = path.begin();
  for (auto part = folder.begin(); part != folder.end(); ++part, ++inner) {
    if (part->empty() && std::next(part) == folder.end()) break;  // a trailing separator
    if (inner == path.end() || *inner != *part) return false;
  }
  // Nothing left over means both paths are equal, and a folder is not inside itself.
  return inner != path.end();
}

Result<fs::path> resolve_clip_metadata_path(app::AppHandle& app, const std::string& metadata_path,
                                            const std::optional<std::string>& render_output_dir) {
  const fs::path output_root = TRY(app::output_root_dir());
  const fs::path render = TRY(app::resolve_output_dir(app, render_output_dir, output_root, app::kRenderFolderLabel));
  std::error_code error;
  const fs::path canonical = fs::canonical(fs::path(metadata_path), error);
  if (error || metadata_path.empty()) return fail("Metadata clip tidak tersedia.");
  if (!is_inside_folder(canonical, render) || canonical.filename() != "metadata.json")
    return fail("Metadata clip berada di luar folder hasil Tarvoni.");
  return canonical;
}

}  // namespace tarvoni::tools
