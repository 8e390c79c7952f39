#pragma once
// A highlight candidate (from the multi-stream manager or the enqueue command) becomes a QUEUED
// item at the end of the list, unless the same candidate is already there or 64 items are
// unfinished; finished items beyond the last 300 are trimmed as it is added.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "hook_queue/hook_item.hpp"
#include "hook_queue/hook_queue_state.hpp"

namespace tarvoni::hook_queue {

// SaveFailed: the queue file could not be written; the queue in memory is as before.
enum class EnqueueOutcome { Inserted, Duplicate, QueueFull, Rejected, SaveFailed };

inline constexpr std::size_t kMaxUnfinishedItems = 64;
inline constexpr std::size_t kKeptFinishedItems = 300;

// Rejected for a candidate without a usable "path" or before the restore; SaveFailed (its text in
// `save_error` when given) when the new item could not be saved, so nothing is kept that a restart
// would lose.
EnqueueOutcome enqueue_hook_candidate(HookQueueState& state, const Json& candidate, std::string* save_error = nullptr);

// The item a candidate describes, as enqueue builds it (DETECTED, stage "detected"), or nothing
// without a usable "path". Exposed for tests.
std::optional<HookQueueItem> build_candidate_item(const Json& candidate, std::uint64_t now);

// For comparisons only: a leading "\\?\" dropped, "/" -> "\", Unicode lower case.
std::string normalize_candidate_path(std::string_view path);

// Removes the first `excess` finished items in list order; answers their ids in that order.
std::vector<std::string> trim_finished_items(std::vector<HookQueueItem>& items, std::size_t excess);

}  // namespace tarvoni::hook_queue
