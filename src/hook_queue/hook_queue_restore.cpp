/*
 * Brings the queue back at start-up and starts its dispatcher. The file is read, upgraded if its
 * schema is older, and rid of states left by an interrupted run; the result then replaces the
 * state's data under the queue lock. The host and the wake sender are published only afterwards,
 * so at start-up a command that needs the host is refused until the loaded queue is in place. The
 * dispatcher thread starts last and runs detached.
 */
#include "hook_queue/hook_queue_restore.hpp"

#include <cstdio>
#include <set>
#include <system_error>
#include <thread>

#include "app/processing_budget.hpp"
#include "hook_queue/dispatcher.hpp"
#include "hook_queue/hook_events.hpp"
#include "hook_queue/hook_queue_host.hpp"
#include "hook_queue/hook_status.hpp"
#include "hook_queue/item_run.hpp"
#include "hook_queue/queue_file.hpp"
#include "platform/atomic_file.hpp"

namespace tarvoni::hook_queue {

namespace fs = std::filesystem;

void upgrade_queue_data(QueueData& data) {
  // Goes before the duplicate pass, so an item without an id cannot claim a dedup key and push out
  // a later item that has one.
  std::erase_if(data.items, [](const HookQueueItem& item) { return item.id.empty(); });
  std::set<std::string> keys;
  std::erase_if(data.items, [&](const HookQueueItem& item) {
    // The first item with a key stays and later ones go; items with an empty key are not compared.
    return !item.dedup_key.empty() && !keys.insert(item.dedup_key).second;
  });
  for (auto& item : data.items) {
    if (item.detected_at == 0) item.detected_at = item.created_at;
    // The first attempt is no retry: attempts 3 gives retry_count 2, while attempts 1 leaves it at
    // 0.
    if (item.retry_count == 0 && item.attempts >= 2) item.retry_count = item.attempts - 1;
    switch (item.status) {
      case HookStatus::Detected:
      case HookStatus::Queued:
        item.stage = "queued";
        break;
      case HookStatus::Ready:
        item.stage = "completed";
        item.progress = 100;
        item.error.reset();
        break;
      case HookStatus::Failed:
        item.stage = "failed";
        if (item.progress > 99) item.progress = 99;
        if (!item.failed_at) item.failed_at = item.updated_at;
        if (!item.failed_stage) item.failed_stage = "unknown";
        if (!item.error) item.error = std::string(kOldFailureText);
        break;
      case HookStatus::Cancelled:
        item.stage = "cancelled";
        break;
      // Running states pass unchanged; repair_interrupted_items deals with them after the load.
      default:
        break;
    }
  }
  data.schema_version = kHookQueueSchemaVersion;
}

std::size_t repair_interrupted_items(QueueData& data, std::uint64_t now) {
  std::size_t repaired = 0;
  for (auto& item : data.items) {
    if (item.status != HookStatus::Detected && !is_running(item.status)) continue;
    const bool was_running = is_running(item.status);
    // The interrupted attempt is not counted: an item cut off in Rendering with attempts 2 returns
    // as Queued with 1. The check keeps an unsigned 0 from wrapping.
    if (item.attempts > 0) --item.attempts;
    if (item.cancel_requested) {
      (void)set_hook_status(item, HookStatus::Cancelled, now);
      item.error = std::string(kCancelledText);
    } else {
      (void)set_hook_status(item, HookStatus::Queued, now);
      // A Detected item had not begun to run, so it is queued without the restored text.
      if (was_running) item.error = std::string(kRestoredText);
    }
    ++repaired;
  }
  return repaired;
}

QueueData load_hook_queue(const HookQueueHost& host) {
  auto folder = host.folder();
  if (!folder) return default_queue_data();
  const fs::path file = *folder / std::string(kQueueFileName);
  auto text = platform::read_file(file);
  if (!text) return default_queue_data();
  auto parsed = parse_queue_data(*text);
  if (!parsed) {
    // The unreadable file is copied aside because the queue starts from defaults and the next save
    // would overwrite it. A failed copy does not stop the start.
    const fs::path copy = corrupt_copy_path(*folder, host.now_ms());
    std::error_code error;
    if (fs::copy_file(file, copy, fs::copy_options::overwrite_existing, error) && !error)
      log_hook_queue(host, "hook-queue.json tidak terbaca; disalin ke " + copy.string());
    return default_queue_data();
  }
  QueueData data = std::move(*parsed);
  data.concurrency = clamp_concurrency(data.concurrency);
  if (data.schema_version < kHookQueueSchemaVersion) upgrade_queue_data(data);
  return data;
}

void restore_hook_queue(app::AppHandle& app, std::shared_ptr<HookQueueState> state,
                        std::shared_ptr<app::ProcessingBudget> budget,
                        std::shared_ptr<processing::ProcessingState> processing) {
  restore_hook_queue(std::make_shared<HookQueueHost>(app, std::move(budget), std::move(processing)), std::move(state));
}

void restore_hook_queue(std::shared_ptr<HookQueueHost> host, std::shared_ptr<HookQueueState> state) {
  QueueData data = load_hook_queue(*host);
  // Saves only when an item was repaired; a schema upgrade alone stays in memory until a later
  // save.
  if (repair_interrupted_items(data, host->now_ms()) > 0) (void)save_hook_queue(*host, data);
  app::set_budget_capacity(*host->budget(), data.concurrency);
  {
    // The counter goes on from the state's (0 at start-up), so the snapshot carries seq 1.
    auto current = state->queue.lock_even_if_broken();
    data.seq = current->seq;
    emit_hook_snapshot_event(*host, data);
    *current = std::move(data);
  }
  if (auto held = state->host.lock()) **held = host;

  auto [sender, receiver] = app::WakeChannel::create();
  app::install_budget_waker(*host->budget(), sender);
  if (auto held = state->wake.lock()) **held = sender;

  try {
    // The thread gets weak pointers, so it does not by itself keep the host or the state alive.
    // Its tally token is taken before the thread starts, so it is counted from the beginning.
    std::thread([weak_host = std::weak_ptr<HookQueueHost>(host), weak_state = std::weak_ptr<HookQueueState>(state),
                 receiver = std::move(receiver), token = host->threads()->enter()]() mutable {
      run_hook_dispatcher(weak_host, weak_state, std::move(receiver));
    }).detach();
  } catch (const std::system_error& error) {
    log_hook_queue(*host, std::string("dispatcher tidak dapat dijalankan: ") + error.what());
  }
}

}  // namespace tarvoni::hook_queue
