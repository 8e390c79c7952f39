#pragma once
// What a failed item records, and whether it is tried again: back-off of 5 s x 3^(attempt-1),
// at most 405 s, until max_attempts runs were made.
#include <cstdint>
#include <string_view>

#include "hook_queue/hook_item.hpp"

namespace tarvoni::hook_queue {

inline constexpr std::string_view kNoClipMessage = "Worker selesai tanpa menghasilkan klip.";

// 5,000 ms x 3^min(max(attempts, 1) - 1, 4).
std::uint64_t retry_delay_ms(std::uint32_t attempts);

void record_hook_failure(HookQueueItem& item, std::string_view message, std::uint64_t now);
// "JOB_QUEUED" (back in the queue, not before now + delay) or "JOB_FAILED".
std::string_view retry_or_fail(HookQueueItem& item, std::string_view message, std::uint64_t now);
void fail_without_clip(HookQueueItem& item, std::uint64_t now);

}  // namespace tarvoni::hook_queue
