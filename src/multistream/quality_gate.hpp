#pragma once
// The Quality Gate: one finished clip of the render folder assessed by the worker, one
// assessment at a time in the whole program (the Quality Gate lock of the processing registry).
// The worker's verdict is answered unchanged.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_handle.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "processing/processing_state.hpp"
#include "processing/worker_launch.hpp"

namespace tarvoni::multistream {

struct AssessmentRequest {
  std::string path;
  std::optional<double> score;
  std::optional<std::string> render_output_dir;
};

// The worker's arguments after its own: --assess-clip <canonical clip> --model-dir <folder>
// --ffmpeg <program> --ffprobe <program> [--candidate-score <score>], after the score and clip
// checks.
Result<std::vector<std::string>> assessment_arguments(app::AppHandle& app, const AssessmentRequest& request,
                                                      const processing::WorkerSearch& search = {});

// Waits for the Quality Gate lock (no limit), then checks and runs.
Result<Json> assess_multistream_clip(app::AppHandle& app,
                                     const std::shared_ptr<processing::ProcessingState>& processing,
                                     const AssessmentRequest& request, const processing::WorkerSearch& search = {});

}  // namespace tarvoni::multistream
