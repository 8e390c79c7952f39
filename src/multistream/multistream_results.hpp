#pragma once
// What the interface asks of multi-stream monitoring around its pages: the folder where
// multi-stream results appear, and the manager's shutdown when the page unloads.
#include <optional>
#include <string>

#include "app/app_handle.hpp"
#include "core/result.hpp"
#include "multistream/multistream_state.hpp"

namespace tarvoni::multistream {

// The render folder (the given one, else the output root), created, checked and allowed in the
// local-file scope, in display form; the folder resolver's message on failure.
Result<std::string> prepare_multistream_results(app::AppHandle& app, std::optional<std::string> render_output_dir);

// Tells a running manager to shut down; without a manager nothing happens and nothing starts.
Status shutdown_multistream(MultiStreamState& state);

}  // namespace tarvoni::multistream
