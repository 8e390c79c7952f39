/*
 * Applies the worker's JSON events to the one queue item that a sink stands for. An event passes
 * the job id and attempt filters, changes the item under the queue-data lock, and then may cause a
 * save and an event to the interface. The sink carries what must last between events: the bound
 * job id, the time of the last save, the pending mark and the time of the last job event. Because
 * saves are spaced out, save_pending_hook_changes has to be called after the last event to write a
 * change that is still marked pending.
 */
#include "hook_queue/worker_events.hpp"

#include <algorithm>
#include <array>

#include "hook_queue/hook_events.hpp"
#include "hook_queue/hook_queue_host.hpp"
#include "hook_queue/hook_queue_state.hpp"
#include "hook_queue/hook_status.hpp"
#include "hook_queue/queue_file.hpp"

namespace tarvoni::hook_queue {

namespace {

const Json* member(const Json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> text_member(const Json& object, const char* key) {
  const Json* value = member(object, key);
  if (value && value->is_string()) return value->get<std::string>();
  return std::nullopt;
}

// Only these four status texts count as a review result; an object with another status, or with
// none, leaves the item's stored review as it was.
bool reviewed(const Json& event) {
  const Json* review = member(event, "ai_review");
  if (!review || !review->is_object()) return false;
  const auto status = text_member(*review, "status");
  return status && (*status == "applied" || *status == "checking" || *status == "fallback" || *status == "disabled");
}

constexpr std::array<const char*, 10> kClipKeys = {
    "clip", "duration",  "start",          "end",          "score", "trending_potential_score",
    "text", "moment_id", "thumbnail_path", "quality_score"};

// The queue is saved for a worker event at most once per interval, so a burst of lines costs
// one save; the change is marked pending otherwise. Called under the queue-data lock.
void save_for_event(HookEventSink& sink, const QueueData& data) {
  const auto now = std::chrono::steady_clock::now();
  // The first event saves at once because last_save is still empty. With an interval of 1,000 ms,
  // for example, events at 0, 300 and 1,200 ms save at 0 and 1,200; the one at 300 only sets the
  // mark. No timer is started for it: a later event or save_pending_hook_changes has to do the
  // save.
  if (sink.last_save && now - *sink.last_save < sink.host->timing().event_save_interval) {
    sink.save_pending = true;
    return;
  }
  (void)save_hook_queue(*sink.host, data);
  sink.last_save = now;
  sink.save_pending = false;
}

}  // namespace

// The mark is read after the lock is taken, since save_for_event changes it under the same lock.
// Nothing is written when no change is pending.
void save_pending_hook_changes(HookEventSink& sink) {
  auto data = sink.state->queue.lock_even_if_broken();
  if (!sink.save_pending) return;
  (void)save_hook_queue(*sink.host, *data);
  sink.last_save = std::chrono::steady_clock::now();
  sink.save_pending = false;
}

std::shared_ptr<HookEventSink> make_hook_event_sink(std::shared_ptr<HookQueueHost> host,
                                                    std::shared_ptr<HookQueueState> state, std::string item_id,
                                                    std::uint32_t attempt) {
  auto sink = std::make_shared<HookEventSink>();
  sink->item_id = std::move(item_id);
  sink->state = std::move(state);
  sink->host = std::move(host);
  sink->attempt = attempt;
  return sink;
}

// The callback owns a share of the sink, so the sink lives at least as long as the output reader
// can call it.
processing::WorkerEventSink as_worker_event_sink(std::shared_ptr<HookEventSink> sink) {
  return [sink = std::move(sink)](const Json& event) { apply_hook_worker_event(*sink, event); };
}

void apply_hook_worker_event(HookEventSink& sink, const Json& event) {
  if (!event.is_object()) return;
  const auto job_id = text_member(event, "job_id");
  if (!job_id) return;
  // The first job id seen binds the sink for good, and lines of another job are dropped before the
  // queue is locked. This happens even when the item then turns out not to be running.
  if (!sink.job_id)
    sink.job_id = job_id;
  else if (*sink.job_id != *job_id)
    return;

  const HookQueueHost& host = *sink.host;
  // Held to the end of the function, so the save and the emitted event both show the item just as
  // this event left it.
  auto data = sink.state->queue.lock_even_if_broken();
  const std::uint64_t now = host.now_ms();
  auto it = std::find_if(data->items.begin(), data->items.end(),
                         [&](const HookQueueItem& item) { return item.id == sink.item_id; });
  // The attempt number tells runs of the same item apart: a late line from attempt 1 must not
  // change the item once attempt 2 is running.
  if (it == data->items.end() || !is_running(it->status) || it->attempts != sink.attempt) return;
  HookQueueItem& item = *it;
  if (!item.job_id)
    item.job_id = job_id;
  else if (*item.job_id != *job_id)
    return;

  // Done before the type is looked at, so a review is taken from an event of any type, even an
  // unknown one.
  if (reviewed(event)) item.ai_review = *member(event, "ai_review");

  const std::string type = text_member(event, "type").value_or("");
  const auto message = text_member(event, "message");
  const auto stage = text_member(event, "stage");
  const bool progress_report = type == "job_progress";
  StageChange change;
  auto stage_step = [&] {
    // A progress value counts only in a job_progress event; for the other types a null pointer is
    // passed on. Without a stage the change stays empty, so neither a stage nor a progress event
    // follows from it.
    if (stage) change = apply_stage_report(item, *stage, progress_report ? member(event, "progress") : nullptr, now);
  };
  std::optional<std::string_view> job_event;
  bool progress_event = false;

  if (type == "warning") {
    if (message) {
      item.message = message;
      item.updated_at = now;
      job_event = "JOB_WARNING";
    }
  } else if (type == "job_started" || type == "activity" || progress_report) {
    stage_step();
    if (message) item.message = message;
    item.updated_at = now;
    // At most one event is chosen, in this order of weight: a start hides a stage change, and a
    // stage change hides the progress that came with it. The "LLM:" test reads the item's message,
    // so an activity without a message of its own is judged by the one kept from before.
    if (type == "job_started")
      job_event = "JOB_STARTED";
    else if (change.stage_changed)
      job_event = "JOB_STAGE_CHANGED";
    else if (type == "activity" && item.message && item.message->rfind("LLM:", 0) == 0)
      job_event = "JOB_ACTIVITY";
    else if (progress_report && change.progress_changed)
      progress_event = true;
  } else if (type == "source_ready") {
    if (auto path = text_member(event, "source_path")) item.source_path = path;
  } else if (type == "clip_ready") {
    if (auto path = text_member(event, "path")) {
      item.output_path = path;
      Json clip = Json::object();
      // Just the listed keys that are present are copied, and the new object replaces the old clip
      // whole, so no value of an earlier clip remains.
      for (const char* key : kClipKeys)
        if (const Json* value = member(event, key)) clip[key] = *value;
      item.clip = std::move(clip);
    }
  } else if (type == "metadata_ready") {
    if (auto path = text_member(event, "metadata_path")) item.metadata_path = path;
  } else if (type == "job_completed") {
    if (auto dir = text_member(event, "output_dir")) item.output_dir = dir;
    if (auto path = text_member(event, "metadata_path")) item.metadata_path = path;
  }

  const std::string id = item.id;
  if (job_event) {
    save_for_event(sink, *data);
    emit_hook_job_event(host, *data, id, *job_event);
    if (auto last = sink.last_job_event.lock()) **last = std::chrono::steady_clock::now();
  } else if (progress_event) {
    // Progress is timed against the last job event, so it stays quiet shortly after one. If the
    // time cannot be locked, the progress is sent.
    auto last = sink.last_job_event.lock();
    const bool due =
        !last || hook_progress_due(**last, std::chrono::steady_clock::now(), host.timing().progress_interval);
    if (due) emit_hook_progress_event(host, *data, id);
  }
}

}  // namespace tarvoni::hook_queue
