#pragma once
// The folder where multi-stream results appear, as the interface asks for it.
#include <optional>
#include <string>

#include "app/app_handle.hpp"
#include "core/result.hpp"

namespace tarvoni::multistream {

// The render folder (the given one, else the output root), created, checked and allowed in the
// local-file scope, in display form; the folder resolver's message on failure.
Result<std::string> prepare_multistream_results(app::AppHandle& app, std::optional<std::string> render_output_dir);

}  // namespace tarvoni::multistream
