/*
 * Changes the stored hook queue on request and tells the interface what changed. Most commands get
 * the host, take the queue lock, check the request, edit the data, save it and emit the event
 * before letting the lock go; enqueueing is handed on to enqueue_hook_candidate. Pause, settings,
 * concurrency, remove and clear keep a full copy of the queue and put it back when the write
 * fails. Retry and cancel save through save_hook_queue and go on whatever it answers. Dispatcher
 * wakes and the worker cancel are sent once the lock is released.
 */
#include "hook_queue/hook_queue_commands.hpp"

#include <algorithm>
#include <limits>

#include "app/processing_budget.hpp"
#include "hook_queue/enqueue.hpp"
#include "hook_queue/hook_queue_host.hpp"
#include "hook_queue/hook_queue_state.hpp"
#include "hook_queue/hook_status.hpp"
#include "hook_queue/item_run.hpp"
#include "hook_queue/queue_file.hpp"
#include "hook_queue/worker_stop.hpp"

namespace tarvoni::hook_queue {

namespace {

// Turns a null host, which means the restore has not stored one yet or its lock is broken, into
// the refusal text, so callers leave through TRY before they touch the queue.
Result<std::shared_ptr<HookQueueHost>> ready_host(HookQueueState& state) {
  auto host = hook_queue_host(state);
  if (!host) return fail(std::string(kQueueNotReady));
  return host;
}

// The pointer leads into data.items, so it holds only while the caller keeps the queue lock and
// neither adds nor erases items.
HookQueueItem* find_item(QueueData& data, const std::string& id) {
  auto it =
      std::find_if(data.items.begin(), data.items.end(), [&](const HookQueueItem& item) { return item.id == id; });
  return it == data.items.end() ? nullptr : &*it;
}

// The direct write of the file: folder, then file; the first error text.
Status write_queue(const HookQueueHost& host, const QueueData& data) {
  const auto folder = TRY(host.folder());
  return write_hook_queue_file(folder, data);
}

// Writes the changed queue; on failure puts `before` back (keeping the event counter).
Status write_or_restore(const HookQueueHost& host, QueueData& data, QueueData before) {
  Status written = write_queue(host, data);
  if (!written) {
    // With the older counter, a later event could carry a number that was already sent.
    before.seq = data.seq;
    data = std::move(before);
  }
  return written;
}

}  // namespace

HookQueueSnapshot hook_queue_snapshot(HookQueueState& state) {
  app::BudgetSnapshot budget{};
  // Without a host the budget stays zeroed and the command still answers, so the interface can ask
  // before the restore is done.
  if (auto host = hook_queue_host(state)) budget = app::budget_snapshot(*host->budget());
  auto data = state.queue.lock_even_if_broken();
  return make_hook_snapshot(*data, budget);
}

Status hook_queue_set_pause(HookQueueState& state, bool paused) {
  const auto host = TRY(ready_host(state));
  {
    auto data = state.queue.lock_even_if_broken();
    if (data->paused == paused) return {};
    QueueData before = *data;
    data->paused = paused;
    TRY_STATUS(write_or_restore(*host, *data, std::move(before)));
    emit_hook_control_event(*host, *data);
  }
  // Resuming may let waiting items start, so the dispatcher is told at once; pausing gives it
  // nothing to start.
  if (!paused) wake_hook_dispatcher(state);
  return {};
}

Status hook_queue_set_settings(HookQueueState& state, const Json& settings, std::optional<std::string> download_dir,
                               std::optional<std::string> render_dir) {
  const auto host = TRY(ready_host(state));
  auto data = state.queue.lock_even_if_broken();
  QueueData before = *data;
  // A value that is not an object, such as null, leaves the stored settings alone. Both folders
  // are replaced on each call, and an absent one clears the stored folder.
  if (settings.is_object()) data->settings = settings;
  data->download_output_dir = std::move(download_dir);
  data->render_output_dir = std::move(render_dir);
  TRY_STATUS(write_or_restore(*host, *data, std::move(before)));
  emit_hook_control_event(*host, *data);
  return {};
}

Status hook_queue_set_concurrency(HookQueueState& state, std::uint32_t concurrency) {
  const auto host = TRY(ready_host(state));
  // Clamped before the comparison, so an out-of-range request that clamps to the current value
  // counts as no change.
  const std::uint32_t value = clamp_concurrency(concurrency);
  {
    auto data = state.queue.lock_even_if_broken();
    if (data->concurrency == value) return {};
    QueueData before = *data;
    // Kept apart from the queue copy, because write_or_restore puts back the queue data but not
    // the budget, which already has the new capacity when the write fails.
    const std::uint32_t old_capacity = app::budget_snapshot(*host->budget()).capacity;
    data->concurrency = value;
    app::set_budget_capacity(*host->budget(), value);
    if (auto written = write_or_restore(*host, *data, std::move(before)); !written) {
      app::set_budget_capacity(*host->budget(), old_capacity);
      return written;
    }
    emit_hook_control_event(*host, *data);
  }
  wake_hook_dispatcher(state);
  return {};
}

Status hook_queue_enqueue(HookQueueState& state, const Json& candidate) {
  std::string save_error;
  // A duplicate answers success just like a new item; save_error is read only when the save
  // failed.
  switch (enqueue_hook_candidate(state, candidate, &save_error)) {
    case EnqueueOutcome::Inserted:
    case EnqueueOutcome::Duplicate:
      return {};
    case EnqueueOutcome::QueueFull:
      return fail("Antrean hook penuh.");
    case EnqueueOutcome::SaveFailed:
      return fail(save_error);
    case EnqueueOutcome::Rejected:
      break;
  }
  return fail("Kandidat tidak valid.");
}

Status hook_queue_retry(HookQueueState& state, const std::string& item_id) {
  const auto host = TRY(ready_host(state));
  {
    auto data = state.queue.lock_even_if_broken();
    HookQueueItem* item = find_item(*data, item_id);
    if (!item) return fail(std::string(kItemNotFound));
    if (item->status != HookStatus::Failed && item->status != HookStatus::Cancelled)
      return fail("Hanya item gagal atau dibatalkan yang bisa diulang.");
    TRY_STATUS(set_hook_status(*item, HookStatus::Queued, host->now_ms()));
    // The attempts start over while retry_count goes on: an item that failed with attempts 4 and
    // retry_count 1 returns with 0 and 2. The check below stops the count at its maximum, where it
    // would otherwise wrap to 0.
    item->attempts = 0;
    if (item->retry_count < std::numeric_limits<std::uint32_t>::max()) ++item->retry_count;
    // The start delay, output and clip belong to the previous run and must not be shown for the
    // new one.
    item->not_before_ms.reset();
    item->output_path.reset();
    item->output_dir.reset();
    item->clip.reset();
    (void)save_hook_queue(*host, *data);
    emit_hook_job_event(*host, *data, item_id, "JOB_QUEUED");
  }
  wake_hook_dispatcher(state);
  return {};
}

Status hook_queue_cancel(HookQueueState& state, const std::string& item_id) {
  const auto host = TRY(ready_host(state));
  bool running = false;
  {
    auto data = state.queue.lock_even_if_broken();
    HookQueueItem* item = find_item(*data, item_id);
    if (!item) return fail(std::string(kItemNotFound));
    const std::uint64_t now = host->now_ms();
    std::string_view event;
    // Finished and running items are handled first, so the last branch sees just Detected and
    // Queued ones, which can be cancelled on the spot.
    if (is_finished(item->status)) {
      return fail("Item sudah selesai dan tidak bisa dibatalkan.");
    } else if (is_running(item->status)) {
      // The status stays a running one here. If the program ends before the worker stops,
      // repair_interrupted_items reads the saved flag and makes the item Cancelled instead of
      // Queued.
      item->cancel_requested = true;
      item->updated_at = now;
      event = "JOB_PROGRESS";
      running = true;
    } else {
      TRY_STATUS(set_hook_status(*item, HookStatus::Cancelled, now));
      item->error = std::string(kCancelledText);
      event = "JOB_CANCELLED";
    }
    (void)save_hook_queue(*host, *data);
    emit_hook_job_event(*host, *data, item_id, event);
  }
  if (running) send_hook_worker_cancel(*host, state, item_id);
  return {};
}

Status hook_queue_remove(HookQueueState& state, const std::string& item_id) {
  const auto host = TRY(ready_host(state));
  auto data = state.queue.lock_even_if_broken();
  auto it = std::find_if(data->items.begin(), data->items.end(),
                         [&](const HookQueueItem& item) { return item.id == item_id; });
  if (it == data->items.end()) return fail(std::string(kItemNotFound));
  if (is_running(it->status)) return fail("Item sedang diproses; batalkan dulu sebelum dihapus.");
  // Copying the queue leaves the iterator valid for the erase that follows.
  QueueData before = *data;
  data->items.erase(it);
  TRY_STATUS(write_or_restore(*host, *data, std::move(before)));
  emit_hook_removed_event(*host, *data, {item_id});
  return {};
}

Status hook_queue_clear_finished(HookQueueState& state) {
  const auto host = TRY(ready_host(state));
  auto data = state.queue.lock_even_if_broken();
  std::vector<std::string> ids;
  // The ids are gathered before the erase because the event names items that are gone by then.
  // Ready, Queued and Failed items give two ids, and the Queued one stays.
  for (const auto& item : data->items)
    if (is_finished(item.status)) ids.push_back(item.id);
  if (ids.empty()) return {};
  QueueData before = *data;
  std::erase_if(data->items, [](const HookQueueItem& item) { return is_finished(item.status); });
  TRY_STATUS(write_or_restore(*host, *data, std::move(before)));
  emit_hook_removed_event(*host, *data, ids);
  return {};
}

}  // namespace tarvoni::hook_queue
