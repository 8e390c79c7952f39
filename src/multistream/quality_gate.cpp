/*
 * Has the worker assess one finished clip. A call first waits for its turn on the shared lock,
 * then registers with the processing registry, builds the checked arguments, prepares the worker
 * command and runs it. The turn and the registration are local values, so they last until the run
 * has ended and are released on every early return.
 */
#include "multistream/quality_gate.hpp"

#include <cmath>

#include "app/folders.hpp"
#include "app/output_dir_resolver.hpp"
#include "app/worker_folder_settings.hpp"
#include "contract/worker_request.hpp"
#include "core/random.hpp"
#include "processing/process_registry.hpp"
#include "processing/worker_run.hpp"
#include "results/merge_checks.hpp"

namespace tarvoni::multistream {

namespace fs = std::filesystem;

Result<std::vector<std::string>> assessment_arguments(app::AppHandle& app, const AssessmentRequest& request,
                                                      const processing::WorkerSearch& search) {
  // A missing score is fine. A given one must lie from 0 to 100, both included: 100 passes, 100.5
  // and NaN are refused.
  if (request.score && !(std::isfinite(*request.score) && *request.score >= 0 && *request.score <= 100))
    return fail("Skor Quality Gate tidak valid.");
  const fs::path root = TRY(app::output_root_dir());
  const fs::path render_dir =
      TRY(app::resolve_output_dir(app, request.render_output_dir, root, app::kRenderFolderLabel));
  // The clip is checked against the resolved render folder, so the folder has to be known first;
  // the path returned by the check is what the worker gets, not the raw request.
  const fs::path clip = TRY(results::validate_merge_clip(render_dir, request.path));
  const fs::path data_dir = TRY(app::app_data_dir_path());
  contract::WorkerRequest args("--assess-clip", clip.string());
  args.set("--model-dir", (data_dir / "models").string())
      .set("--ffmpeg", processing::resource_tool_or_name(app, processing::kFfmpegToolName, search))
      .set("--ffprobe", processing::resource_tool_or_name(app, processing::kFfprobeToolName, search));
  // Without a score the option is left out altogether, not sent with a default.
  if (request.score) args.set("--candidate-score", display_to_string(*request.score));
  return args.to_argv();
}

Result<Json> assess_multistream_clip(app::AppHandle& app,
                                     const std::shared_ptr<processing::ProcessingState>& processing,
                                     const AssessmentRequest& request, const processing::WorkerSearch& search) {
  auto turn = processing->quality_gate_lock->lock();
  if (!turn) return fail("Antrean Quality Gate tidak tersedia.");
  // The random part gives each assessment a label of its own in the registry.
  auto label = TRY(processing::guard_processing(processing, "quality-gate:" + new_uuid_v4_simple()));
  const auto args = TRY(assessment_arguments(app, request, search));
  auto worker = TRY(processing::worker_command(app, search));
  const fs::path data_dir = TRY(app::app_data_dir_path());
  // Must come before the run, because the worker is moved into it.
  app::gpu_runtime_dir(worker.command, data_dir);
  // The run is kill-on-close: its job ends with it, taking along anything the worker left behind.
  // A run that outlives its time limit answers that it took too long, not that it failed to start.
  return processing::run_worker_last_line(std::move(worker), args,
                                          "Quality Gate gagal dimulai: ", "Quality Gate gagal.");
}

}  // namespace tarvoni::multistream
