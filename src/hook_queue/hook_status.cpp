/*
 * Moves a queue item from status to status and checks that its fields agree. set_hook_status asks
 * move_allowed first and then applies the field changes that belong to the target;
 * apply_stage_report turns a worker's stage word into such a move through kStages and derives the
 * overall progress from it. Nothing here takes a lock: the run code passes items in while it holds
 * the queue's lock.
 */
#include "hook_queue/hook_status.hpp"

#include <algorithm>
#include <array>

namespace tarvoni::hook_queue {

namespace {

// The order counts as much as the pairs: a word's position is its stage index, which decides what
// is a step back and how much progress is behind it. The ten rows match the divisor 10.0 in
// apply_stage_report, so the two must change together.
constexpr std::array<std::pair<std::string_view, HookStatus>, 10> kStages{{
    {"validating_url", HookStatus::Downloading},
    {"downloading", HookStatus::Downloading},
    {"extracting_audio", HookStatus::Analyzing},
    {"transcribing", HookStatus::Analyzing},
    {"detecting_faces", HookStatus::Analyzing},
    {"selecting_clips", HookStatus::Analyzing},
    {"cropping", HookStatus::Cutting},
    {"subtitling", HookStatus::Captions},
    {"rendering", HookStatus::Rendering},
    {"saving", HookStatus::Rendering},
}};

// A running item may go to whichever status is asked for, even an earlier running one; it is
// apply_stage_report that holds back steps to an earlier stage.
bool move_allowed(HookStatus from, HookStatus to) {
  if (is_running(from)) return true;
  switch (from) {
    case HookStatus::Detected:
      return to == HookStatus::Detected || to == HookStatus::Queued || to == HookStatus::Cancelled;
    case HookStatus::Queued:
      return to == HookStatus::Downloading || to == HookStatus::Failed || to == HookStatus::Cancelled;
    case HookStatus::Failed:
    case HookStatus::Cancelled:
      return to == HookStatus::Queued;
    default:
      return false;  // READY is final
  }
}

}  // namespace

Status set_hook_status(HookQueueItem& item, HookStatus status, std::uint64_t now) {
  if (!move_allowed(item.status, status))
    return fail("Transisi status tidak valid: " + std::string(hook_status_display_name(item.status)) + " -> " +
                std::string(hook_status_display_name(status)));
  item.status = status;
  item.updated_at = now;
  switch (status) {
    // The error, failed_stage, failed_at and not_before_ms members are left alone here, so a
    // re-queued item keeps them until something else clears them.
    case HookStatus::Queued:
      item.stage = "queued";
      item.progress = 0;
      item.job_id.reset();
      item.message.reset();
      item.ai_review.reset();
      item.cancel_requested = false;
      break;
    case HookStatus::Ready:
      item.stage = "completed";
      item.progress = 100;
      item.error.reset();
      item.failed_stage.reset();
      item.failed_at.reset();
      item.not_before_ms.reset();
      item.cancel_requested = false;
      break;
    case HookStatus::Failed:
      item.stage = "failed";
      // An item that fails at 100 would break the FAILED rule in check_hook_invariants.
      if (item.progress > 99) item.progress = 99;
      item.not_before_ms.reset();
      break;
    case HookStatus::Cancelled:
      item.stage = "cancelled";
      item.not_before_ms.reset();
      break;
    // Running targets get no stage word here; apply_stage_report writes it after the move.
    default:
      break;
  }
  return {};
}

std::optional<std::size_t> hook_stage_index(std::string_view stage) {
  for (std::size_t i = 0; i < kStages.size(); ++i)
    if (kStages[i].first == stage) return i;
  return std::nullopt;
}

std::optional<HookStatus> hook_stage_status(std::string_view stage) {
  if (auto index = hook_stage_index(stage)) return kStages[*index].second;
  return std::nullopt;
}

StageChange apply_stage_report(HookQueueItem& item, std::string_view stage, const Json* progress, std::uint64_t now) {
  StageChange change;
  const auto reported = hook_stage_index(stage);
  if (!reported) return change;
  // A stage such as "queued" has no index, so it holds nothing back; an equal index passes too,
  // which lets progress rise within one stage.
  if (auto current = hook_stage_index(item.stage); current && *current > *reported) return change;
  change.passed = true;
  if (item.stage != stage) {
    if (set_hook_status(item, kStages[*reported].second, now)) {
      item.stage = std::string(stage);
      change.stage_changed = true;
    }
  }
  if (progress && progress->is_number()) {
    const double c = std::clamp(progress->get<double>(), 0.0, 100.0);
    // "cropping" (index 6) at 50 gives (6 + 0.5) / 10 * 100 = 65; "saving" at 100 would give 100
    // and is held at 99, since only READY sets 100.
    double value = ((static_cast<double>(*reported) + c / 100.0) / 10.0) * 100.0;
    if (value > 99) value = 99;
    if (value > item.progress) {
      item.progress = value;
      change.progress_changed = true;
    }
  }
  return change;
}

std::vector<std::pair<std::string, std::string>> check_hook_invariants(const std::vector<HookQueueItem>& items) {
  std::vector<std::pair<std::string, std::string>> breaches;
  for (const auto& item : items) {
    std::string_view breach;
    if (item.status == HookStatus::Queued && item.job_id) {
      breach = "QUEUED tidak boleh memegang job_id";
    } else if (item.status == HookStatus::Ready) {
      if (item.error)
        breach = "READY tidak boleh memiliki error aktif";
      else if (item.progress < 100)
        breach = "READY harus 100%";
    } else if (item.status == HookStatus::Failed) {
      if (!item.error || !item.failed_stage || !item.failed_at)
        breach = "FAILED wajib memiliki error, failed_stage, dan failed_at";
      else if (item.progress >= 100)
        breach = "FAILED tidak boleh 100%";
    }
    if (!breach.empty()) breaches.emplace_back(item.id, std::string(breach));
  }
  return breaches;
}

}  // namespace tarvoni::hook_queue
