#pragma once
// Re-rendering one clip of a finished result with new timing and the editor's settings
// (subtitles, framing, music, intro, overlays, layout map) by the worker's "--adjust-timing" mode:
// registered so the interface can cancel it, one render at a time, and holding the result
// folder's lock while the worker rewrites the folder.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_handle.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "platform/process.hpp"
#include "processing/processing_state.hpp"
#include "processing/render_job_registry.hpp"
#include "processing/worker_launch.hpp"
#include "results/clip_timing_request.hpp"
#include "results/request_file.hpp"

namespace tarvoni::results {

// The given job id unchanged, else "clip-timing:<clip>:<32 hex digits>".
std::string clip_timing_job_id(const std::optional<std::string>& job_id, std::uint64_t clip_index);
// The first 12 of the 32 hexadecimal digits of a fresh UUID.
std::string new_render_token();

// One argument of a command line holds at most 128 KiB here: subtitle cues, crop keyframes and
// framing corrections longer than this go to the worker in request files ("--<flag>-file"),
// in the folder "cache/render-requests" of the data folder.
inline constexpr std::size_t kInlineRenderDataLimit = 65'536;

struct PreparedRender {
  platform::ProcessOptions command;
  std::filesystem::path result_folder;
  // Removed when the prepared render is dropped, after the worker has ended.
  std::vector<RequestFile> request_files;
};

// The request's checks in their order and the worker's command line and environment.
Result<PreparedRender> prepare_clip_render(app::AppHandle& app, const ClipTimingRequest& request,
                                           std::string_view render_token, const processing::WorkerSearch& search = {});

// The blocking part of adjust_clip_timing: waits for the render lock (cancellable), then checks,
// prepares and runs the worker. The registration is dropped last, whatever the outcome.
Result<Json> run_clip_timing_job(app::AppHandle& app, const std::shared_ptr<processing::ProcessingState>& processing,
                                 processing::RenderJobRegistration registration, const ClipTimingRequest& request,
                                 std::string render_token, const processing::WorkerSearch& search = {});

}  // namespace tarvoni::results
