#pragma once
// Registering and cancelling source prefetches in PrefetchState: a cancel flag per resume key,
// which stops a run that has not yet started its worker, and the handles of each running prefetch
// worker, through which a cancel asks the worker to stop and, after a grace period, ends it.
#include <chrono>
#include <string_view>

#include "core/result.hpp"
#include "processing/prefetch_state.hpp"

namespace tarvoni::processing {

inline constexpr std::string_view kPrefetchStateUnavailable = "Prefetch state unavailable.";
inline constexpr std::chrono::milliseconds kPrefetchCancelGrace{500};

// A fresh cancel flag (not raised) under the key, replacing the key's earlier flag.
Result<CancelFlag> find_prefetch(PrefetchState& state, std::string_view resume_key);

// True while a prefetch worker of the key is registered as running.
Result<bool> prefetch_running(PrefetchState& state, std::string_view resume_key);

// Raises the key's flag, writes "cancel" to its running worker and, when the worker is still
// registered after the grace period, ends it. Nothing registered under the key is no failure.
Status cancel_prefetch(PrefetchState& state, std::string_view resume_key,
                       std::chrono::milliseconds grace = kPrefetchCancelGrace);

}  // namespace tarvoni::processing
