#pragma once
// Resolving a playlist or channel address into its entries through the worker's
// "--resolve-playlist" mode. The whole output of the run is the one JSON document.
#include <string_view>

#include "app/app_handle.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "processing/worker_launch.hpp"

namespace tarvoni::processing {

Result<Json> resolve_playlist(app::AppHandle& app, std::string_view url, const WorkerSearch& search = {});

}  // namespace tarvoni::processing
