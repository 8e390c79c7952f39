#pragma once
// One run of a started item: checks the candidate video, builds the item's options, starts the
// worker through the clip-job run with the hook queue's event sink, records it as a live run,
// and, once the worker has ended and its output has been read to the end, settles the item
// (READY, QUEUED again for a retry, FAILED or CANCELLED), gives the processing slot back and
// wakes the dispatcher.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/processing_budget.hpp"
#include "core/json.hpp"
#include "hook_queue/hook_item.hpp"

namespace tarvoni::hook_queue {

class HookQueueHost;
struct HookQueueState;

inline constexpr std::string_view kCancelledText = "Dibatalkan.";

// The thread body the dispatcher starts for a started item (it also watches the worker).
void run_hook_item(std::shared_ptr<HookQueueHost> host, std::shared_ptr<HookQueueState> state, std::string item_id,
                   app::ProcessingSlot slot);

// The options the worker gets for the item: the stored settings with the item's own keys.
Json build_hook_item_options(const HookQueueItem& item, const Json& settings);

// The worker's last standard-error lines as they may be logged: members of JSON lines that could
// carry a credential removed, other lines through the same redaction, joined by " | " and cut
// to 1,500 characters.
std::string redacted_stderr_detail(const std::vector<std::string>& lines);

void fail_hook_item_before_worker(const HookQueueHost& host, HookQueueState& state, std::string_view item_id,
                                  std::string_view message);
void fail_hook_item_permanently(const HookQueueHost& host, HookQueueState& state, std::string_view item_id,
                                std::string_view message);

}  // namespace tarvoni::hook_queue
