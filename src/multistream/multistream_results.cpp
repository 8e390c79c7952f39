/*
 * Resolves the render folder from the optional choice and the output root, then converts it to
 * display form; a failure in either step is returned.
 */
#include "multistream/multistream_results.hpp"

#include "app/folders.hpp"
#include "app/output_dir_resolver.hpp"

namespace tarvoni::multistream {

Result<std::string> prepare_multistream_results(app::AppHandle& app, std::optional<std::string> render_output_dir) {
  const auto root = TRY(app::output_root_dir());
  const auto folder = TRY(app::resolve_output_dir(app, std::move(render_output_dir), root, app::kRenderFolderLabel));
  return app::display_path(folder);
}

}  // namespace tarvoni::multistream
