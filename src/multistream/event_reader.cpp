/*
 * Reads the manager's output line by line, keeps the shared MultiStreamState in step with it and
 * passes events on to the interface. Each line goes through handle_manager_line, which updates the
 * state with apply_manager_event and then either queues a highlight candidate or forwards the
 * event. When the output ends, clear_after_manager_end stops the process, empties the state and
 * reports the stop. The generation in the context ties the reader to the manager it was started
 * for, and locks are held briefly so that waiting blocks nobody else.
 */
#include "multistream/event_reader.hpp"

#include <chrono>
#include <optional>
#include <thread>

#include "core/utf8.hpp"
#include "multistream/manager_channel.hpp"

namespace tarvoni::multistream {

namespace {

// How long the cleanup lets the manager end by itself before ending it.
constexpr auto kExitGrace = std::chrono::seconds(3);

// A missing key and a value that is not text are treated alike, so callers can skip a malformed
// event without a separate check.
std::optional<std::string> string_member(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

void stream_ended(MultiStreamState& state, const Json& event) {
  const auto id = string_member(event, "stream_id");
  if (!id) return;
  // The lock lasts for this statement only, so it is free again before forget_stream_urls works on
  // the same state.
  if (auto held = state.active_streams.lock()) (*held)->erase(*id);
  forget_stream_urls(state, *id);
}

// The candidate id of a party render event: its own key, else inside "candidate".
std::optional<std::string> candidate_id_of(const Json& event) {
  if (auto id = string_member(event, "candidate_id")) return id;
  const auto candidate = event.find("candidate");
  if (candidate == event.end() || !candidate->is_object()) return std::nullopt;
  return string_member(*candidate, "candidate_id");
}

void emit(ReaderContext& context, const Json& payload) { (void)context.app.emit_all(kMultiStreamEventName, payload); }

}  // namespace

// Finishes operations by key, so the text built here must equal the one used when the operation
// began: party p1 and candidate c7 give "party-render:p1:c7". Events without the needed ids, and
// unknown types, change nothing.
void apply_manager_event(MultiStreamState& state, const Json& event) {
  const auto type = string_member(event, "type");
  if (!type) return;
  if (*type == "stream_added") {
    if (auto id = string_member(event, "stream_id")) {
      if (auto held = state.active_streams.lock()) (*held)->insert(*id);
    }
  } else if (*type == "stream_removed" || *type == "stream_inactive") {
    stream_ended(state, event);
  } else if (*type == "detection_state") {
    if (auto held = state.detection.lock()) **held = event;
  } else if (*type == "party_update") {
    const auto party = event.find("party");
    if (party == event.end() || !party->is_object()) return;
    const auto id = string_member(*party, "party_id");
    const auto status = string_member(*party, "status");
    // Other statuses are steps on the way, and the sync stays busy through them; a failed sync has
    // its own event below.
    if (id && status && *status == "ready") finish_operation(state, "party-sync:" + *id);
  } else if (*type == "party_sync_failed") {
    if (auto id = string_member(event, "party_id")) finish_operation(state, "party-sync:" + *id);
  } else if (*type == "party_removed") {
    if (auto id = string_member(event, "party_id")) finish_party_operations(state, *id);
  } else if (*type == "party_clip_ready" || *type == "party_render_failed") {
    const auto party = string_member(event, "party_id");
    const auto candidate = candidate_id_of(event);
    if (party && candidate) finish_operation(state, "party-render:" + *party + ":" + *candidate);
  } else if (*type == "manager_error") {
    const auto party = string_member(event, "party_id");
    if (!party) return;
    // The presence of a candidate id decides which operation the error ends: with one it is that
    // render, without one the party's sync.
    if (auto candidate = string_member(event, "candidate_id")) {
      finish_operation(state, "party-render:" + *party + ":" + *candidate);
    } else {
      finish_operation(state, "party-sync:" + *party);
    }
  }
}

void handle_manager_line(ReaderContext& context, std::string_view line) {
  // A line with bytes that are not UTF-8 is the manager's fault, not the end of its output: it
  // is dropped like any other line that is no event.
  if (!is_valid_utf8(line)) return;
  // A value that is valid JSON but not an object skips the state update and is still forwarded at
  // the end.
  auto value = parse_json(line);
  if (!value) return;
  const bool is_candidate = value->is_object() && value->contains("type") && (*value)["type"] == "highlight_candidate";
  // The state changes before the event is sent, so an interface that reacts by asking for the
  // state already finds it updated.
  if (value->is_object()) apply_manager_event(*context.state, *value);
  if (is_candidate) {
    // Candidates go to the queue and are not forwarded themselves. Of the outcomes only a full
    // queue is told to the interface, as a warning that carries the stream id, or null when the
    // candidate has none. Without an enqueue function the candidate is dropped.
    if (context.enqueue && context.enqueue(*value) == hook_queue::EnqueueOutcome::QueueFull) {
      const auto stream = value->find("stream_id");
      emit(context, Json{{"type", "warning"},
                         {"message", kHookQueueFullWarning},
                         {"stream_id", stream == value->end() ? Json(nullptr) : *stream}});
    }
    return;
  }
  emit(context, *value);
}

void clear_after_manager_end(ReaderContext& context) {
  MultiStreamState& state = *context.state;
  std::shared_ptr<ManagerProcess> process;
  // The shared process is copied out under the lock, so the wait of up to three seconds below does
  // not hold the manager's state. A handle of another generation is left alone.
  if (auto held = state.manager.lock()) {
    if (**held && (**held)->generation == context.generation) process = (**held)->process;
  }
  if (process) {
    // The output has ended; the manager is given a moment to exit, then ended with its job.
    const auto deadline = std::chrono::steady_clock::now() + kExitGrace;
    for (;;) {
      // Starts as true, so a cell that cannot be locked or is empty ends the wait at once, as does
      // a failed query. Only a process known to be running keeps the loop going.
      bool ended = true;
      if (auto cell = process->lock(); cell && **cell) {
        auto status = (**cell)->try_wait();
        ended = !status || status->has_value();
      }
      if (ended || std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (auto held = state.manager.lock(); held && **held && (**held)->generation == context.generation) {
      (**held)->job.close();
    }
    // Reached after a normal exit too; the wait collects the process in either case.
    if (auto cell = process->lock(); cell && **cell) {
      (void)(**cell)->terminate();
      (void)(**cell)->wait();
    }
  }
  // The members are emptied while this manager's handle is still stored: a new manager can only
  // be started once it is gone, so nothing of a newer manager is wiped here.
  if (auto held = state.active_streams.lock()) (*held)->clear();
  if (auto held = state.busy_operations.lock()) (*held)->clear();
  {
    // The slots are swapped out and destroyed at the end of this block, after the lock on
    // slot_holds is gone, so their release does not run under it.
    std::map<std::string, app::ProcessingSlot> released;
    if (auto held = state.slot_holds.lock()) released.swap(**held);
  }
  if (auto held = state.url_index.lock()) (*held)->clear();
  if (auto held = state.detection.lock()) **held = nullptr;
  std::optional<ManagerHandle> ended;
  if (auto held = state.manager.lock()) {
    // Only this generation's handle is taken out, and it is destroyed below, after the lock is
    // released.
    if (**held && (**held)->generation == context.generation) ended = std::exchange(**held, std::nullopt);
  }
  ended.reset();
  // Sent last, so an interface that starts a new manager on this event finds the old handle
  // already gone.
  emit(context, Json{{"type", "manager_stopped"}, {"message", kManagerStopped}});
}

void run_manager_stdout_reader(ReaderContext context, platform::ReadPipe stdout_pipe) {
  {
    platform::LineReader reader(stdout_pipe);
    for (;;) {
      auto line = reader.next();
      // A read error and the end of the output both leave the loop, so the cleanup below runs
      // either way. The inner block ends the line reader before the pipe it reads from is closed.
      if (!line || !*line) break;
      handle_manager_line(context, **line);
    }
  }
  stdout_pipe.close();
  clear_after_manager_end(context);
}

}  // namespace tarvoni::multistream
