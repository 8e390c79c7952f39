/*
 * Collects the folders afresh on each call and puts them on the command as JSON text, so a folder
 * approved afterwards does not reach a command already prepared.
 */
#include "results/worker_image_roots.hpp"

#include "app/approved_folders.hpp"
#include "app/folders.hpp"
#include "processing/worker_launch.hpp"

namespace tarvoni::results {

Json worker_image_roots(bool with_cache) {
  const app::ApprovedFolders& approved = app::approved_folders();
  Json roots = Json::array({approved.default_root().string()});
  for (const auto& folder : approved.folders()) roots.push_back(folder.string());
  // If the cache folder cannot be had, it is left out without an error.
  if (with_cache)
    if (auto cache = app::cache_dir()) roots.push_back(cache->string());
  return roots;
}

void set_worker_image_roots(platform::ProcessOptions& command, bool with_cache) {
  processing::set_command_variable(command, kImageRootsVariable, worker_image_roots(with_cache).dump());
}

}  // namespace tarvoni::results
