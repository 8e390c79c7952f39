/*
 * Turns the queue's state into JSON, either as events passed to the host or as the text of a
 * snapshot answer. The emit functions take the next `seq` from the queue data they are given, and
 * those with nothing to report return before taking one. The snapshot answer goes another way: it
 * copies the state with its present `seq` and writes it as ordered JSON.
 */
#include "hook_queue/hook_events.hpp"

#include <algorithm>

#include "hook_queue/hook_queue_host.hpp"

namespace tarvoni::hook_queue {

namespace {

// The pointer refers into `data.items` and is valid only until that list changes.
const HookQueueItem* find_item(const QueueData& data, std::string_view id) {
  auto it =
      std::find_if(data.items.begin(), data.items.end(), [&](const HookQueueItem& item) { return item.id == id; });
  return it == data.items.end() ? nullptr : &*it;
}

// The budget as events carry it; the snapshot answer uses BudgetSnapshot::to_json, so a new budget
// field has to be added here as well.
Json budget_json(const app::BudgetSnapshot& budget) {
  return Json{{"capacity", budget.capacity},
              {"active", budget.active},
              {"multistream", budget.multistream},
              {"dashboard", budget.dashboard},
              {"party", budget.party}};
}

}  // namespace

OrderedJson HookQueueSnapshot::to_json() const {
  OrderedJson out = OrderedJson::object();
  out["seq"] = seq;
  out["paused"] = paused;
  out["concurrency"] = concurrency;
  out["has_settings"] = has_settings;
  out["budget"] = budget.to_json();
  OrderedJson list = OrderedJson::array();
  for (const auto& item : items) list.push_back(hook_item_ordered_json(item));
  out["items"] = std::move(list);
  return out;
}

// Copies the items, so the record can be turned into text after the queue lock is released.
HookQueueSnapshot make_hook_snapshot(const QueueData& data, const app::BudgetSnapshot& budget) {
  return HookQueueSnapshot{data.seq, data.paused, data.concurrency, has_settings(data), budget, data.items};
}

std::string serialize_hook_queue_snapshot(const HookQueueSnapshot& snapshot) {
  // An indent of -1 gives one compact line. With `replace`, invalid UTF-8 in a path or title
  // becomes U+FFFD, where the default handler would throw.
  return snapshot.to_json().dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

void emit_hook_snapshot_event(const HookQueueHost& host, QueueData& data) {
  data.seq += 1;
  Json items = Json::array();
  for (const auto& item : data.items) items.push_back(hook_item_json(item));
  host.emit(Json{{"type", "snapshot"},
                 {"seq", data.seq},
                 {"paused", data.paused},
                 {"concurrency", data.concurrency},
                 {"has_settings", has_settings(data)},
                 {"budget", budget_json(app::budget_snapshot(*host.budget()))},
                 {"items", std::move(items)}});
}

void emit_hook_job_event(const HookQueueHost& host, QueueData& data, std::string_view id, std::string_view event) {
  const HookQueueItem* item = find_item(data, id);
  // Returns before `seq` moves; otherwise an unknown id would leave a gap in the numbers.
  if (!item) return;
  data.seq += 1;
  host.emit(Json{{"type", "job"}, {"event", event}, {"seq", data.seq}, {"item", hook_item_json(*item)}});
}

void emit_hook_removed_event(const HookQueueHost& host, QueueData& data, const std::vector<std::string>& ids) {
  if (ids.empty()) return;
  data.seq += 1;
  host.emit(Json{{"type", "removed"}, {"event", "JOB_REMOVED"}, {"seq", data.seq}, {"ids", ids}});
}

void emit_hook_progress_event(const HookQueueHost& host, QueueData& data, std::string_view id) {
  const HookQueueItem* item = find_item(data, id);
  if (!item) return;
  // Carries just the fields that change during a run, not the whole item as a job event does. A
  // progress that is not finite goes out as null.
  Json payload{{"type", "progress"},
               {"event", "JOB_PROGRESS"},
               {"id", item->id},
               {"status", hook_status_name(item->status)},
               {"stage", item->stage},
               {"progress", hook_number_json(item->progress)},
               {"message", item->message ? Json(*item->message) : Json()},
               {"updated_at", item->updated_at}};
  data.seq += 1;
  payload["seq"] = data.seq;
  host.emit(payload);
}

void emit_hook_control_event(const HookQueueHost& host, QueueData& data) {
  data.seq += 1;
  host.emit(Json{{"type", "control"},
                 {"seq", data.seq},
                 {"paused", data.paused},
                 {"concurrency", data.concurrency},
                 {"has_settings", has_settings(data)},
                 {"budget", budget_json(app::budget_snapshot(*host.budget()))}});
}

bool hook_progress_due(std::optional<std::chrono::steady_clock::time_point>& last,
                       std::chrono::steady_clock::time_point now, std::chrono::milliseconds interval) {
  // A refused call leaves `last` alone, so steady calls cannot postpone the next event. With an
  // interval of 250 ms, calls at 0, 100, 260 and 400 ms give true, false, true, false.
  if (last && now - *last < interval) return false;
  last = now;
  return true;
}

}  // namespace tarvoni::hook_queue
