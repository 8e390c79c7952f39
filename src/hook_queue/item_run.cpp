/*
 * Carries one started item from its claim to its settled status on a single thread. run_hook_item
 * copies what it needs under the queue lock, checks the file and options and starts the worker
 * without the lock, then locks again to confirm that the item is still its own before it publishes
 * the job id and the live run. watch_hook_worker then polls the process, waits for its output and
 * decides the item's outcome. Failures before that point go through the two fail_hook_item
 * functions. The queue and live-run locks are taken one after the other, not nested, and the item
 * is looked up by id again after each new lock.
 */
#include "hook_queue/item_run.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <thread>

#include "app/diagnostics_report.hpp"
#include "core/utf8.hpp"
#include "hook_queue/hook_events.hpp"
#include "hook_queue/hook_queue_host.hpp"
#include "hook_queue/hook_queue_state.hpp"
#include "hook_queue/hook_status.hpp"
#include "hook_queue/output_names.hpp"
#include "hook_queue/queue_file.hpp"
#include "hook_queue/retry_rules.hpp"
#include "hook_queue/worker_events.hpp"
#include "hook_queue/worker_stop.hpp"
#include "processing/job_options.hpp"
#include "processing/process_registry.hpp"
#include "processing/worker_launch.hpp"

namespace tarvoni::hook_queue {

namespace fs = std::filesystem;

namespace {

// The pointer leads into the items vector, so it is good only while the caller holds the queue
// lock and adds or removes no item.
HookQueueItem* find_item(QueueData& data, std::string_view id) {
  auto it =
      std::find_if(data.items.begin(), data.items.end(), [&](const HookQueueItem& item) { return item.id == id; });
  return it == data.items.end() ? nullptr : &*it;
}

// A missing duration gives 60. Others are rounded and held to 60..480: 72.5 becomes 73, 12 becomes
// 60 and 900 becomes 480. The negated comparison also catches NaN, which would otherwise reach the
// integer cast.
std::uint64_t clip_duration_of(const std::optional<double>& duration) {
  if (!duration) return 60;
  double rounded = std::round(*duration);
  if (!(rounded > 0)) rounded = 0;
  return static_cast<std::uint64_t>(std::clamp(rounded, 60.0, 480.0));
}

std::string cleaned_or(std::string_view text, std::string_view fallback) {
  std::string cleaned = clean_file_name_text(text);
  return cleaned.empty() ? std::string(fallback) : cleaned;
}

// Cuts a text to its first `limit` code points.
std::string first_characters(const std::string& text, std::size_t limit) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a code point, so only the others are counted and the cut
    // falls before a whole character.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (count == limit) return text.substr(0, i);
      ++count;
    }
  }
  return text;
}

// Everything the watcher needs after run_hook_item has given up its own copies. The job handle and
// the processing slot are moved in, so the watcher decides when each is let go; the cell and the
// cancel flag are shared with the live run.
struct WatchHandover {
  std::shared_ptr<HookQueueHost> host;
  std::shared_ptr<HookQueueState> state;
  std::string item_id;
  std::string job_id;
  std::shared_ptr<ProcessCell> cell;
  std::shared_ptr<Guarded<bool>> cancel_sent;
  std::shared_ptr<processing::FinalEventSlot> final_event;
  std::shared_ptr<processing::StderrTail> stderr_tail;
  platform::JobHandle job;
  app::ProcessingSlot slot;
  std::shared_ptr<HookEventSink> sink;
};

// Waits for the worker's end, saving the sink's pending changes every period; the status text of
// Algorithm "watch" step 1.
std::string wait_for_worker_end(ProcessCell& cell, HookEventSink& sink, std::chrono::milliseconds period) {
  for (;;) {
    save_pending_hook_changes(sink);
    {
      // The lock lasts for one poll and is gone before the sleep, so whoever wants to cancel or
      // end the worker can reach the cell between polls. An empty cell means that another holder
      // has already taken the process out.
      auto held = cell.lock();
      if (!held) return "worker state unavailable";
      if (!(*held)->has_value()) return "worker exited without status";
      auto status = (**held)->try_wait();
      if (!status) {
        (*held)->reset();
        return "worker wait error: " + status.error().message();
      }
      if (*status) {
        (*held)->reset();
        return processing::worker_exit_status_text(**status);
      }
    }
    std::this_thread::sleep_for(period);
  }
}

// Settles the item in a fixed order: process end, output end, removal of the live run, item
// status, slot, wake-up. Each step relies on the ones before it.
void watch_hook_worker(WatchHandover handover) {
  const HookQueueHost& host = *handover.host;
  HookQueueState& state = *handover.state;
  const std::string status_text = wait_for_worker_end(*handover.cell, *handover.sink, host.timing().watch_period);
  // The worker has ended; whatever it started goes with its job handle, which also lets the
  // output pipes close. The outcome is decided only once both streams have been read to their end
  // (the failure's log line carries the worker's last words): a reader still working through a
  // long output is waited for, one that stalls is not.
  handover.job.close();
  (void)handover.final_event->wait_output_ended_while_reading(host.timing().output_drain_limit);
  (void)handover.stderr_tail->progress.wait_ended_while_reading(host.timing().output_drain_limit);
  save_pending_hook_changes(*handover.sink);

  // Stays empty when no final event came or its lock is broken; the outcome below then falls back
  // to the exit status text.
  std::optional<processing::FinalEvent> final_event;
  if (auto record = handover.final_event->record.lock()) final_event = **record;
  bool cancel_sent = false;
  if (auto flag = handover.cancel_sent->lock()) cancel_sent = **flag;

  // Both entries go before the item is settled. The live runs are keyed by item id, so once the
  // item is QUEUED again a later erase could remove the entry of its next run.
  host.unregister_processing(processing::worker_label(handover.job_id));
  {
    auto runs = state.live_runs.lock_even_if_broken();
    runs->erase(handover.item_id);
  }

  // The final event outranks the exit status: completed and cancelled are taken by type, other
  // events with a message count as failures with that message. Without either, the text is built
  // from the exit, for example "Worker berhenti sebelum selesai (worker exited without status).".
  enum class Outcome { Completed, Failed, Cancelled } outcome;
  std::string message;
  if (final_event && final_event->event_type == "job_completed") {
    outcome = Outcome::Completed;
  } else if (final_event && final_event->event_type == "job_cancelled") {
    outcome = Outcome::Cancelled;
    message = final_event->message;
  } else if (final_event && !final_event->message.empty()) {
    outcome = Outcome::Failed;
    message = final_event->message;
  } else {
    outcome = Outcome::Failed;
    message = "Worker berhenti sebelum selesai (" + status_text + ").";
  }

  if (outcome == Outcome::Failed) {
    const std::string detail = redacted_stderr_detail(handover.stderr_tail->snapshot());
    log_hook_queue(host, "item " + handover.item_id + " job " + handover.job_id + " gagal: " + message + " [" +
                             status_text + "]" + (detail.empty() ? "" : " stderr: " + detail));
  }

  {
    auto data = state.queue.lock_even_if_broken();
    const std::uint64_t now = host.now_ms();
    // The item may have been removed or settled while the worker was ending; the lookup then gives
    // null or an item that is not running, and nothing is changed.
    HookQueueItem* item = find_item(*data, handover.item_id);
    // A worker ended by the program's end has not failed: its item stays as it is, and the next
    // start puts it back in the queue.
    if (item && is_running(item->status) && !state.stopping) {
      std::string_view event;
      // A cancel asked for by the user wins over what the worker reported, so a job that completed
      // just after the cancel still ends as CANCELLED and is not retried.
      if (cancel_sent || item->cancel_requested) {
        (void)set_hook_status(*item, HookStatus::Cancelled, now);
        item->error = std::string(kCancelledText);
        event = "JOB_CANCELLED";
      } else if (outcome == Outcome::Failed) {
        event = retry_or_fail(*item, message, now);
      } else if (outcome == Outcome::Cancelled) {
        (void)set_hook_status(*item, HookStatus::Cancelled, now);
        item->error = message.empty() ? std::string(kCancelledText) : message;
        event = "JOB_CANCELLED";
      } else if (!item->output_path) {
        // A job_completed event alone is not enough for READY: without a recorded output_path
        // there is no clip to show.
        fail_without_clip(*item, now);
        event = "JOB_FAILED";
      } else {
        (void)set_hook_status(*item, HookStatus::Ready, now);
        event = "JOB_COMPLETED";
      }
      (void)save_hook_queue(host, *data);
      emit_hook_job_event(host, *data, handover.item_id, event);
    }
  }
  // The slot goes back after the queue lock is released and before the wake-up, so the woken
  // dispatcher can already find it free.
  handover.slot.release();
  wake_hook_dispatcher(state);
}

// Ends a started worker that will not be kept.
void end_worker(processing::JobWorker& worker) {
  (void)worker.process.terminate();
  (void)worker.process.wait();
  worker.stdin_pipe.close();
  worker.job.close();
}

}  // namespace

// Starts from a copy of the stored settings and writes the item's keys over it, so the item wins
// where both have a key. Settings that are not an object count as empty.
Json build_hook_item_options(const HookQueueItem& item, const Json& settings) {
  Json options = settings.is_object() ? settings : Json::object();
  options["subtitle_mode"] = "on";
  options["smart_timing_enabled"] = true;
  options["timing_mode"] = "smart";
  options["live_candidate"] = true;
  options["live_candidate_score"] = item.hook_score ? hook_number_json(*item.hook_score) : Json();
  options["live_candidate_peak"] = item.hook_peak ? hook_number_json(*item.hook_peak) : Json();
  std::string layout = "auto";
  const Json* smart = item.smart_layout && item.smart_layout->is_object() ? &*item.smart_layout : nullptr;
  if (smart) {
    if (auto it = smart->find("layout"); it != smart->end() && it->is_string()) layout = it->get<std::string>();
  }
  options["smart_layout_layout"] = layout;
  options["smart_layout_category"] = "";
  // A map left in the stored settings must not reach an item that has none. It is set again only
  // for the "stream_map" layout with manual_map true and a layout_map present.
  options.erase("manual_layout_map");
  if (smart && layout == "stream_map") {
    auto manual = smart->find("manual_map");
    auto map = smart->find("layout_map");
    if (manual != smart->end() && manual->is_boolean() && manual->get<bool>() && map != smart->end())
      options["manual_layout_map"] = *map;
  }
  options["clip_count"] = std::uint64_t{1};
  options["clip_duration"] = clip_duration_of(item.duration);
  // Both names become the worker's output folder and file names: cleaned again here, since an
  // item read from an older file may carry them as they came.
  const std::string name = cleaned_or(item.output_name, "Livestream");
  options["title_override"] = name;
  options["output_group"] = cleaned_or(item.output_group, "Livestream");
  options["output_name"] = name;
  // The item id stays the same across attempts, so a retry passes the same key as the run before
  // it.
  options["resume_key"] = item.id;
  // Gaming items run without speaker tracking. Face detection is switched off as well, except for
  // the "cam_top" and "cam_bottom" layouts, where the value from the settings stands.
  if (item.mode && *item.mode == "gaming") {
    options["active_speaker_tracking"] = false;
    if (layout != "cam_top" && layout != "cam_bottom") options["detect_faces"] = false;
  }
  if (item.channel) {
    Json channel{{"name", *item.channel}};
    if (item.source_url) channel["url"] = *item.source_url;
    options["source_channel_override"] = std::move(channel);
  }
  return options;
}

std::string redacted_stderr_detail(const std::vector<std::string>& lines) {
  Json values = Json::array();
  for (const auto& line : lines) {
    auto parsed = parse_json(line);
    // Only objects and arrays stay parsed, because they have members to redact. A line such as 42
    // is valid JSON too but is kept as its text.
    if (parsed && (parsed->is_object() || parsed->is_array()))
      values.push_back(std::move(*parsed));
    else
      values.push_back(utf8_lossy(line));
  }
  // Redaction comes before the cut to 1,500 characters: a JSON line cut first would no longer
  // parse, and its members could not be found by key.
  app::redact_sensitive_keys(values);
  std::string joined;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) joined += " | ";
    joined += values[i].is_string() ? values[i].get<std::string>()
                                    : values[i].dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  return first_characters(joined, 1500);
}

// For failures that another attempt may get past, such as a missing file or a worker that did not
// start: retry_or_fail chooses between a new wait in the queue and FAILED. An item that is no
// longer running is left as it is, and only the log line remains.
void fail_hook_item_before_worker(const HookQueueHost& host, HookQueueState& state, std::string_view item_id,
                                  std::string_view message) {
  log_hook_queue(host, "item " + std::string(item_id) + " gagal sebelum worker: " + std::string(message));
  bool changed = false;
  {
    auto data = state.queue.lock_even_if_broken();
    HookQueueItem* item = find_item(*data, item_id);
    if (item && is_running(item->status)) {
      const std::string_view event = retry_or_fail(*item, message, host.now_ms());
      (void)save_hook_queue(host, *data);
      emit_hook_job_event(host, *data, item_id, event);
      changed = true;
    }
  }
  // Sent after the queue lock is released, so the dispatcher does not wake only to wait for it.
  if (changed) wake_hook_dispatcher(state);
}

// Ends the item without asking the retry rules. QUEUED items are accepted besides running ones,
// which matches the moves that set_hook_status allows to FAILED.
void fail_hook_item_permanently(const HookQueueHost& host, HookQueueState& state, std::string_view item_id,
                                std::string_view message) {
  log_hook_queue(host, "item " + std::string(item_id) + " gagal permanen: " + std::string(message));
  auto data = state.queue.lock_even_if_broken();
  HookQueueItem* item = find_item(*data, item_id);
  if (!item || !(item->status == HookStatus::Queued || is_running(item->status))) return;
  const std::uint64_t now = host.now_ms();
  // Goes before the status change, because that overwrites the stage word with "failed".
  record_hook_failure(*item, message, now);
  (void)set_hook_status(*item, HookStatus::Failed, now);
  (void)save_hook_queue(host, *data);
  emit_hook_job_event(host, *data, item_id, "JOB_FAILED");
}

void run_hook_item(std::shared_ptr<HookQueueHost> host_ptr, std::shared_ptr<HookQueueState> state_ptr,
                   std::string item_id, app::ProcessingSlot slot) {
  const HookQueueHost& host = *host_ptr;
  HookQueueState& state = *state_ptr;
  HookQueueItem snapshot;
  Json settings;
  std::optional<std::string> download_dir, render_dir;
  {
    auto data = state.queue.lock_even_if_broken();
    HookQueueItem* item = find_item(*data, item_id);
    // A job_id on a running item means that a run has already published its worker, so a second
    // one must not start.
    if (!item || !is_running(item->status) || item->job_id || state.stopping) return;
    // No worker exists yet that could be told to stop, so the cancel is completed right here.
    if (item->cancel_requested) {
      (void)set_hook_status(*item, HookStatus::Cancelled, host.now_ms());
      item->error = std::string(kCancelledText);
      (void)save_hook_queue(host, *data);
      emit_hook_job_event(host, *data, item_id, "JOB_CANCELLED");
      return;
    }
    // Copies let the file checks and the worker start, which may be slow, go on without blocking
    // the queue. They may be out of date afterwards, hence the ownership check further down.
    snapshot = *item;
    settings = data->settings;
    download_dir = data->download_output_dir;
    render_dir = data->render_output_dir;
  }
  // Identifies this run: if the item has moved from attempt 1 to attempt 2 by the time the worker
  // is up, the worker belongs to a run that is over.
  const std::uint32_t attempt = snapshot.attempts;

  std::error_code error;
  // canonical fails for a path that does not exist, so this one call both resolves the path and
  // checks that it is there.
  const fs::path canonical = snapshot.path.empty() ? fs::path() : fs::canonical(fs::path(snapshot.path), error);
  if (snapshot.path.empty() || error)
    return fail_hook_item_before_worker(host, state, item_id, "File kandidat highlight tidak ditemukan.");
  if (!processing::is_supported_video(canonical))
    return fail_hook_item_before_worker(host, state, item_id, "Berkas kandidat bukan video yang didukung.");

  Json options = build_hook_item_options(snapshot, settings);
  // Refused options end the item for good, whereas a missing file or a failed start goes through
  // the retry rules.
  if (auto valid = processing::validate_job_options(options); !valid)
    return fail_hook_item_permanently(host, state, item_id, valid.error());

  auto sink = make_hook_event_sink(host_ptr, state_ptr, item_id, attempt);
  processing::JobRunRequest request{processing::JobSource::from_local_path(canonical),
                                    std::move(options),
                                    std::move(download_dir),
                                    std::move(render_dir),
                                    as_worker_event_sink(sink),
                                    host.threads()->enter(),
                                    {}};
  auto started = host.run_job_worker(std::move(request));
  if (!started)
    return fail_hook_item_before_worker(host, state, item_id, "Gagal memulai worker: " + started.error().message());
  processing::JobWorker worker = std::move(*started);
  const std::string label = processing::worker_label(worker.job_id);

  // The worker is already running at this point, so from here each early exit has to end it first.
  if (auto registered = host.register_processing(label); !registered) {
    end_worker(worker);
    return fail_hook_item_before_worker(host, state, item_id,
                                        "Status pemrosesan tidak tersedia: " + registered.error().message());
  }

  // Between the snapshot and now the item may have been cancelled, removed or started anew, or the
  // program may be stopping. Running status alone would not tell a newer attempt from this one, so
  // the attempt number must match too.
  bool owned = false;
  {
    auto data = state.queue.lock_even_if_broken();
    HookQueueItem* item = find_item(*data, item_id);
    owned = item && is_running(item->status) && item->attempts == attempt && !state.stopping;
  }
  // The item is not touched here, since its present state belongs to someone else; only the worker
  // and its registration are undone.
  if (!owned) {
    end_worker(worker);
    host.unregister_processing(label);
    log_hook_queue(host, "item " + item_id + ": worker " + worker.job_id +
                             " dihentikan, percobaan sudah tidak dimiliki dispatch ini");
    return;
  }

  // The process moves into the shared cell, so from now on it is reached through the cell and
  // end_worker no longer applies.
  auto cell = std::make_shared<ProcessCell>(std::in_place, std::move(worker.process));
  auto cancel_sent = std::make_shared<Guarded<bool>>(std::in_place, false);
  {
    auto data = state.queue.lock_even_if_broken();
    if (HookQueueItem* item = find_item(*data, item_id); item && is_running(item->status)) {
      item->job_id = worker.job_id;
      item->updated_at = host.now_ms();
    }
  }
  {
    auto runs = state.live_runs.lock_even_if_broken();
    (*runs)[item_id] = HookLiveRun{cell, cancel_sent, std::move(worker.stdin_pipe)};
  }
  // Read again after the live run is stored. A cancel that came earlier found no live run to send
  // to, but its flag is seen here; one that comes later finds the entry.
  bool cancel_requested = false;
  {
    auto data = state.queue.lock_even_if_broken();
    if (HookQueueItem* item = find_item(*data, item_id)) cancel_requested = item->cancel_requested;
  }
  if (cancel_requested) send_hook_worker_cancel(host, state, item_id);

  // The run's own thread watches the worker to its end.
  watch_hook_worker(WatchHandover{host_ptr, state_ptr, item_id, worker.job_id, cell, cancel_sent,
                                  std::move(worker.final_event), std::move(worker.stderr_tail), std::move(worker.job),
                                  std::move(slot), std::move(sink)});
}

}  // namespace tarvoni::hook_queue
