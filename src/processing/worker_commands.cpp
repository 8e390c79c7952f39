/*
 * Runs the blocking worker tasks under process-registry labels and makes the quick checks that
 * come before them. Each blocking function asks guard_processing for its label, passes a refusal
 * on unchanged, and otherwise calls the function that does the work. The address check and the
 * thumbnail plan take no label and do not touch the processing state.
 */
#include "processing/worker_commands.hpp"

#include "core/url.hpp"
#include "processing/process_registry.hpp"
#include "processing/smart_layout_preview.hpp"
#include "processing/source_quality_probe.hpp"

namespace tarvoni::processing {

Result<Json> analyze_smart_layout_work(app::AppHandle& app, const std::shared_ptr<ProcessingState>& processing,
                                       const std::string& source, const std::string& source_mode, const Json& options,
                                       bool force, const WorkerSearch& search) {
  // `label` is not read again; its lifetime is what counts. As a named local it is destroyed only
  // after the return expression has been evaluated, so the label covers the whole run.
  const auto label = TRY(guard_processing(processing, std::string(kSmartLayoutLabel)));
  return run_smart_layout_preview(app, source, source_mode, options, force, search);
}

Result<Json> probe_source_quality_work(app::AppHandle& app, const std::shared_ptr<ProcessingState>& processing,
                                       const std::string& source, const std::string& source_mode,
                                       bool use_youtube_session, const WorkerSearch& search) {
  const auto label = TRY(guard_processing(processing, std::string(kSourceQualityLabel)));
  return probe_source_quality(app, source, source_mode, use_youtube_session, search);
}

Status check_channel_url(const std::string& url) {
  if (!is_http_url(url)) return fail("URL video tidak valid.");
  return {};
}

Result<Json> probe_channel_from_url_work(app::AppHandle& app, const std::shared_ptr<ProcessingState>& processing,
                                         const std::string& url, const WorkerSearch& search) {
  // The address is not tested again here, so check_channel_url has to come first.
  const auto label = TRY(guard_processing(processing, std::string(kChannelFromUrlLabel)));
  return probe_channel_from_url(app, url, search);
}

Result<Json> detect_local_source_channel_work(app::AppHandle& app, const std::shared_ptr<ProcessingState>& processing,
                                              const std::string& path, const WorkerSearch& search) {
  // Entered before the path is tested.
  const auto label = TRY(guard_processing(processing, std::string(kLocalChannelLabel)));
  return detect_local_source_channel(app, path, search);
}

Result<ThumbnailPlan> plan_local_thumbnail(const std::string& path) {
  ThumbnailPlan plan;
  // A failed preparation returns here, so a plan that is handed out has its request filled in.
  plan.request = TRY(prepare_local_thumbnail(path));
  // When `ready` stays empty, the caller still has to run the extraction described by `request`.
  if (plan.request.exists) plan.ready = Json(plan.request.destination.string());
  return plan;
}

}  // namespace tarvoni::processing
