#pragma once
// Source prefetch: the worker downloads the source of a queued address job ahead of time into the
// cache folder of the job's resume key ("--prefetch-source"), relaying its download progress as
// "worker-event". A later clip job with the same resume key finds the download there.
//
// One prefetch per resume key runs at a time: a second call for a key whose prefetch is under way
// is refused with kPrefetchAlreadyRunning and leaves the running one alone.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_handle.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "platform/process.hpp"
#include "processing/prefetch_state.hpp"
#include "processing/processing_state.hpp"
#include "processing/worker_launch.hpp"

namespace tarvoni::processing {

inline constexpr std::string_view kPrefetchAlreadyRunning = "Prefetch untuk resume key ini masih berjalan.";

// "prefetch:<resume key>".
std::string prefetch_label(std::string_view resume_key);

struct PrefetchRequest {
  std::string url;
  std::string resume_key;
  Json options;
  CancelFlag cancel;  // registered by begin_prefetch
};

// The checks made before any blocking work (address, resume key, a prefetch of the key already
// running), then a fresh cancel flag for the key.
Result<PrefetchRequest> begin_prefetch(PrefetchState& prefetches, std::string url, std::string resume_key,
                                       Json options);

// The blocking part: starts the worker, registers it, waits for it and answers nothing on success
// or the failure text (a "prefetch_failed" event as compact JSON, the trimmed standard error, or
// "Prefetch gagal.").
Status run_prefetch(app::AppHandle& app, const std::shared_ptr<ProcessingState>& processing, PrefetchState& prefetches,
                    const PrefetchRequest& request, const WorkerSearch& search = {});

// The standard-output reader: relays "prefetch_progress" events as "worker-event" and lines that
// are not JSON as "worker-log"; answers the last "prefetch_failed" event.
std::optional<Json> read_prefetch_stdout(app::AppHandle& app, platform::ReadPipe pipe);

}  // namespace tarvoni::processing
