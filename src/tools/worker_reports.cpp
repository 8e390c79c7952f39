/*
 * Each report starts the worker with its own mode switch through run_worker_json and passes the
 * result or the failure straight on.
 */
#include "tools/worker_reports.hpp"

#include "contract/worker_request.hpp"
#include "processing/process_registry.hpp"
#include "processing/worker_run.hpp"

namespace tarvoni::tools {

Result<Json> get_system_diagnostics(app::AppHandle& app, const processing::WorkerSearch& search) {
  return processing::run_worker_json(app, contract::WorkerRequest("--diagnostics"), search);
}

Result<Json> get_gpu_tools(app::AppHandle& app, const processing::WorkerSearch& search) {
  return processing::run_worker_json(app, contract::WorkerRequest("--gpu-tools"), search);
}

Result<Json> run_gpu_benchmark(app::AppHandle& app, const std::shared_ptr<processing::ProcessingState>& processing,
                               const processing::WorkerSearch& search) {
  // The guard needs a name so that it lives until the run has returned; as a temporary it would
  // end before the worker starts. A failed registration returns here, with no worker run.
  auto registered = TRY(processing::guard_processing(processing, std::string(kGpuBenchmarkLabel)));
  return processing::run_worker_json(app, contract::WorkerRequest("--gpu-benchmark"), search);
}

}  // namespace tarvoni::tools
