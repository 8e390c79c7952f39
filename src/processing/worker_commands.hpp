#pragma once
// The bodies of the processing worker's commands: the checks each command makes before any
// blocking work, and the blocking work itself, holding its process-registry label while it runs.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_handle.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "processing/local_thumbnail_probe.hpp"
#include "processing/prefetch_state.hpp"
#include "processing/processing_state.hpp"
#include "processing/worker_launch.hpp"

namespace tarvoni::processing {

inline constexpr std::string_view kSmartLayoutLabel = "smart-layout-analysis";
inline constexpr std::string_view kSourceQualityLabel = "source-quality-probe";
inline constexpr std::string_view kChannelFromUrlLabel = "channel-from-url-probe";
inline constexpr std::string_view kLocalChannelLabel = "local-channel-detect";

// Blocking parts, each under its label.
Result<Json> analyze_smart_layout_work(app::AppHandle& app, const std::shared_ptr<ProcessingState>& processing,
                                       const std::string& source, const std::string& source_mode, const Json& options,
                                       bool force, const WorkerSearch& search = {});
Result<Json> probe_source_quality_work(app::AppHandle& app, const std::shared_ptr<ProcessingState>& processing,
                                       const std::string& source, const std::string& source_mode,
                                       bool use_youtube_session, const WorkerSearch& search = {});
Result<Json> probe_channel_from_url_work(app::AppHandle& app, const std::shared_ptr<ProcessingState>& processing,
                                         const std::string& url, const WorkerSearch& search = {});
Result<Json> detect_local_source_channel_work(app::AppHandle& app, const std::shared_ptr<ProcessingState>& processing,
                                              const std::string& path, const WorkerSearch& search = {});

// The check of probe_channel_from_url: "URL video tidak valid." unless an http(s) address.
Status check_channel_url(const std::string& url);

// The thumbnail command: an existing thumbnail answers at once (no lock, no worker); otherwise the
// extraction is blocking work.
struct ThumbnailPlan {
  std::optional<Json> ready;  // the answer when the thumbnail already exists
  ThumbnailRequest request;
};
Result<ThumbnailPlan> plan_local_thumbnail(const std::string& path);

}  // namespace tarvoni::processing
