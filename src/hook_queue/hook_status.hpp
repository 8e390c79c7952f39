#pragma once
// How an item's status, stage word and progress change: the allowed moves and what each target
// status sets and clears, the worker's stage words, the stage-advance and progress rules applied
// to worker reports, and the consistency rules checked (and only logged) before every save.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "hook_queue/hook_item.hpp"

namespace tarvoni::hook_queue {

// Checks the move; on success applies its effects and sets updated_at = now. A refusal reads
// "Transisi status tidak valid: <from> -> <to>" and changes nothing.
Status set_hook_status(HookQueueItem& item, HookStatus status, std::uint64_t now);

// "validating_url" … "saving": index 0..9 and the status each implies; nothing for other words.
std::optional<std::size_t> hook_stage_index(std::string_view stage);
std::optional<HookStatus> hook_stage_status(std::string_view stage);

struct StageChange {
  bool stage_changed = false;
  bool progress_changed = false;
  bool passed = false;  // the report was not held back (known word, not going back)
};

// A worker report that carries a textual stage (and, for "job_progress", a progress member):
// moves a running item forward, never back; raises progress to ((index + p/100) / 10) * 100,
// at most 99, never lowering it.
StageChange apply_stage_report(HookQueueItem& item, std::string_view stage, const Json* progress, std::uint64_t now);

// At most one breach text per item, with the item's id, in list order.
std::vector<std::pair<std::string, std::string>> check_hook_invariants(const std::vector<HookQueueItem>& items);

}  // namespace tarvoni::hook_queue
