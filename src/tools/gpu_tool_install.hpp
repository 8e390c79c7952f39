#pragma once
// Installing and removing the worker's optional GPU tools and models. The worker downloads,
// verifies and deletes them; the host starts it in the right mode, relays its progress lines as
// "gpu-tool-progress" events and keeps at most one installation running, never beside a
// dashboard clip job.
#include <memory>
#include <string>
#include <string_view>

#include "app/app_handle.hpp"
#include "core/result.hpp"
#include "platform/process.hpp"
#include "processing/processing_state.hpp"
#include "processing/worker_launch.hpp"
#include "processing/worker_state.hpp"
#include "tools/gpu_task_state.hpp"

namespace tarvoni::tools {

inline constexpr std::string_view kGpuToolProgressEvent = "gpu-tool-progress";
inline constexpr std::string_view kGpuTaskStateUnavailable = "GPU task state unavailable.";
inline constexpr std::string_view kGpuInstallCancelled = "Pemasangan tool GPU dibatalkan.";
inline constexpr std::string_view kGpuInstallOtherRunning = "Pemasangan tool GPU lain masih berjalan.";

// The nine identifiers, compared exactly.
bool is_gpu_tool_id(std::string_view id);

struct GpuToolContext {
  app::AppHandle& app;
  processing::WorkerState& worker_state;
  GpuTaskState& gpu_state;
  std::shared_ptr<processing::ProcessingState> processing;
  processing::WorkerSearch search = {};
};

// The whole installation, answering when the worker has ended (or the installation was refused,
// failed or cancelled).
Status install_gpu_tool(const GpuToolContext& context, const std::string& tool_id, bool force);

// Ends the running installation: its identifier, or "" when none ran.
Result<std::string> cancel_gpu_tool(GpuTaskState& gpu_state);

// Runs the worker's removal mode to its end.
Status remove_gpu_tool(app::AppHandle& app, processing::WorkerState& worker_state, GpuTaskState& gpu_state,
                       const std::string& tool_id, const processing::WorkerSearch& search = {});

// Whether an installation holds the state (also while it is still preparing its worker).
Result<bool> gpu_install_busy(GpuTaskState& gpu_state);

// Every standard-output line of the worker, parsed as JSON, as one "gpu-tool-progress" event.
// Fails on a read error, on a line that is not UTF-8 ("stream did not contain valid UTF-8"), on a
// line that is not JSON ("Progress pemasangan GPU tidak valid.") and when an event cannot be sent.
Status relay_gpu_tool_progress(app::AppHandle& app, platform::ReadPipe& output);

}  // namespace tarvoni::tools
