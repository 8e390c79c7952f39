/*
 * Turns a failed run into either another wait in the queue or a final failure. Both outcomes first
 * record the failure, while the item still holds the stage it failed in, and only then ask
 * set_hook_status to move it. retry_or_fail returns the event name that matches the outcome.
 */
#include "hook_queue/retry_rules.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "hook_queue/hook_status.hpp"

namespace tarvoni::hook_queue {

std::uint64_t retry_delay_ms(std::uint32_t attempts) {
  // Attempt 1 gives exponent 0 and 5,000 ms, attempt 3 gives 2 and 45,000 ms, attempt 5 and later
  // give 4 and 405,000 ms. Raising 0 to 1 first keeps the unsigned subtraction from wrapping.
  const std::uint32_t exponent = std::min<std::uint32_t>(std::max<std::uint32_t>(attempts, 1) - 1, 4);
  std::uint64_t delay = 5000;
  for (std::uint32_t i = 0; i < exponent; ++i) delay *= 3;
  return delay;
}

void record_hook_failure(HookQueueItem& item, std::string_view message, std::uint64_t now) {
  const std::string& stage = item.stage;
  // These four stages do not tell where the work broke off, so an earlier failed_stage is kept,
  // with "queued" as the fallback.
  if (stage != "cancelled" && stage != "completed" && stage != "queued" && stage != "failed")
    item.failed_stage = stage;
  else if (!item.failed_stage)
    item.failed_stage = "queued";
  item.failed_at = now;
  item.error = std::string(message);
}

std::string_view retry_or_fail(HookQueueItem& item, std::string_view message, std::uint64_t now) {
  record_hook_failure(item, message, now);
  std::string text(message);
  while (!text.empty() && text.back() == '.') text.pop_back();
  if (item.attempts < item.max_attempts) {
    const std::uint64_t delay = retry_delay_ms(item.attempts);
    // With attempts 1 of 3 the item goes back to the queue; with 3 of 3 this is not reached. A
    // refused move falls through to the final failure below.
    if (set_hook_status(item, HookStatus::Queued, now)) {
      if (item.retry_count < std::numeric_limits<std::uint32_t>::max()) ++item.retry_count;
      // Both the retry count and the due time stop at their largest value; a wrapped sum would lie
      // in the past and make the item due at once.
      item.not_before_ms = now > std::numeric_limits<std::uint64_t>::max() - delay
                               ? std::numeric_limits<std::uint64_t>::max()
                               : now + delay;
      item.error = "Percobaan " + std::to_string(item.attempts) + "/" + std::to_string(item.max_attempts) +
                   " gagal: " + text + ". Mencoba ulang.";
      return "JOB_QUEUED";
    }
  }
  item.error = "Gagal setelah " + std::to_string(item.max_attempts) + " percobaan: " + text;
  (void)set_hook_status(item, HookStatus::Failed, now);
  return "JOB_FAILED";
}

void fail_without_clip(HookQueueItem& item, std::uint64_t now) {
  record_hook_failure(item, kNoClipMessage, now);
  (void)set_hook_status(item, HookStatus::Failed, now);
}

}  // namespace tarvoni::hook_queue
