#pragma once
// The worker's reports about the machine: the system report, the GPU tools list with the report,
// and the GPU benchmark. Each is one one-shot run whose JSON result is answered unchanged.
#include <memory>

#include "app/app_handle.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "processing/processing_state.hpp"
#include "processing/worker_launch.hpp"

namespace tarvoni::tools {

inline constexpr std::string_view kGpuBenchmarkLabel = "gpu-benchmark";

Result<Json> get_system_diagnostics(app::AppHandle& app, const processing::WorkerSearch& search = {});
Result<Json> get_gpu_tools(app::AppHandle& app, const processing::WorkerSearch& search = {});
// Registered as "gpu-benchmark" while the worker runs, so an update waits for it.
Result<Json> run_gpu_benchmark(app::AppHandle& app, const std::shared_ptr<processing::ProcessingState>& processing,
                               const processing::WorkerSearch& search = {});

}  // namespace tarvoni::tools
