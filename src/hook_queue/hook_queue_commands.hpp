#pragma once
// The bodies of the nine commands with which the interface reads and steers the hook queue.
// Each holds the queue-data lock from its first read to its last event. A command that writes
// the queue file itself and fails to write it puts the queue back as it was, so memory, file
// and interface agree, and answers the write's error text.
#include <cstdint>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "core/result.hpp"
#include "hook_queue/hook_events.hpp"

namespace tarvoni::hook_queue {

struct HookQueueState;

inline constexpr std::string_view kQueueNotReady = "Antrean hook belum siap.";
inline constexpr std::string_view kItemNotFound = "Item antrean tidak ditemukan.";

HookQueueSnapshot hook_queue_snapshot(HookQueueState& state);
Status hook_queue_set_pause(HookQueueState& state, bool paused);
Status hook_queue_set_settings(HookQueueState& state, const Json& settings, std::optional<std::string> download_dir,
                               std::optional<std::string> render_dir);
Status hook_queue_set_concurrency(HookQueueState& state, std::uint32_t concurrency);
Status hook_queue_enqueue(HookQueueState& state, const Json& candidate);
Status hook_queue_retry(HookQueueState& state, const std::string& item_id);
Status hook_queue_cancel(HookQueueState& state, const std::string& item_id);
Status hook_queue_remove(HookQueueState& state, const std::string& item_id);
Status hook_queue_clear_finished(HookQueueState& state);

}  // namespace tarvoni::hook_queue
