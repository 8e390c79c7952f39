#pragma once
// Where live monitoring stands, and the compatibility probe that measures how many streams this
// machine can watch at once.
#include <memory>

#include "app/app_handle.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "multistream/multistream_state.hpp"
#include "processing/processing_state.hpp"
#include "processing/worker_launch.hpp"

namespace tarvoni::multistream {

// {"active_streams", "buffer_path", "detection", "running", "safe_capacity"}.
Result<Json> get_multistream_runtime(MultiStreamState& state);

// Runs the worker's compatibility mode (blocking), keeps its "safe_capacity" (0 when it reports
// none usable) and answers its result unchanged.
Result<Json> run_multistream_compatibility(app::AppHandle& app, MultiStreamState& state,
                                           const std::shared_ptr<processing::ProcessingState>& processing,
                                           const processing::WorkerSearch& search = {});

}  // namespace tarvoni::multistream
