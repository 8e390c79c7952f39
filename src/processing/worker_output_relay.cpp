/*
 * Reads a worker's two output streams on two detached threads and passes each line on as an event
 * or a log line. Standard output lines that parse as JSON become events, and the final one is
 * recorded in a slot; standard error lines are logged and the latest are kept in a tail. Slot and
 * tail are shared with the caller, who may look at them while the readers run. Each reader marks
 * its end last, after its pipe is closed, so whoever sees the mark knows that no more lines will
 * follow.
 */
#include "processing/worker_output_relay.hpp"

#include <cstdio>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "processing/json_members.hpp"
#include "processing/pipe_drain.hpp"

namespace tarvoni::processing {

namespace {

constexpr std::size_t kMaxNesting = 128;

bool is_final_type(std::string_view type) {
  return type == "job_completed" || type == "job_failed" || type == "job_cancelled";
}

// A reader's end is the end of its stream, whatever stopped it.
template <class Loop>
void run_reader(const char* name, Loop&& loop) {
  // An exception that left a thread function would end the whole program through std::terminate.
  try {
    loop();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s stopped: %s\n", name, error.what());
  }
}

}  // namespace

void ReaderProgress::mark_ended() {
  {
    // The flag changes under the mutex so that a waiter cannot test it as false and then sleep
    // through the notification.
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  ended_signal_.notify_all();
}

bool ReaderProgress::ended() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

bool ReaderProgress::wait_ended(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return ended_signal_.wait_for(lock, limit, [this] { return ended_; });
}

// Waits as long as the reader keeps making progress, with no overall limit. With a stall limit of
// 500 ms, a line every 400 ms keeps it waiting, while 500 ms without a new line or one in progress
// answers false. The `handling_` test keeps a slow sink from being taken for a stalled stream.
bool ReaderProgress::wait_ended_while_reading(std::chrono::milliseconds stall_limit) {
  std::unique_lock lock(mutex_);
  for (;;) {
    const std::uint64_t seen = lines_.load(std::memory_order_relaxed);
    if (ended_signal_.wait_for(lock, stall_limit, [this] { return ended_; })) return true;
    if (lines_.load(std::memory_order_relaxed) == seen && !handling_.load(std::memory_order_relaxed)) return false;
  }
}

std::vector<std::string> StderrTail::snapshot() {
  auto held = lines.lock();
  // Answers a copy, so the reader can go on adding lines; a lock that cannot be had gives an empty
  // list.
  if (!held) return {};
  return {(*held)->begin(), (*held)->end()};
}

void emit_worker_event(app::AppHandle& app, const WorkerEventSink* handler, const Json& event) {
  // A usable handler replaces the application-wide event; the two are not both served.
  if (handler && *handler) {
    (*handler)(event);
    return;
  }
  (void)app.emit_all(kWorkerEventName, event);
}

void emit_worker_log(app::AppHandle& app, std::string_view line) { (void)app.emit_all(kWorkerLogName, Json(line)); }

EventSink make_event_sink(app::AppHandle& app, std::optional<WorkerEventSink> handler) {
  if (handler && *handler) return std::move(*handler);
  // The fallback sink holds `app` by reference, so `app` must outlive the sink and the detached
  // thread that takes it over.
  return [&app](const Json& event) { emit_worker_event(app, nullptr, event); };
}

LogSink make_log_sink(app::AppHandle& app) {
  return [&app](std::string_view line) { emit_worker_log(app, line); };
}

std::optional<Json> parse_worker_event_line(std::string_view line) {
  // Closed nesting needs two bytes a level, so a line of up to 256 bytes cannot properly nest
  // deeper than 128 and skips the scan. A line that nests too deep is not parsed and ends up as
  // log text.
  if (line.size() > 2 * kMaxNesting && json_nesting_exceeds(line, kMaxNesting)) return std::nullopt;
  return parse_json(line);
}

void for_each_worker_output_line(platform::ReadPipe& pipe, const std::function<void(Json&&)>& on_event,
                                 const LogSink& on_log) {
  // Lines the pipe reader drops for their length still leave a trace, as a log line built from
  // that length.
  for_each_pipe_line(
      pipe,
      [&](std::string bytes) {
        const std::string line = pipe_text(std::move(bytes));
        if (auto event = parse_worker_event_line(line)) {
          on_event(std::move(*event));
        } else {
          on_log(line);
        }
      },
      [&](std::size_t length) { on_log(dropped_line_text(length)); });
}

std::optional<FinalEvent> final_event_of(const Json& event) {
  auto type = text_member(event, "type");
  if (!type || !is_final_type(*type)) return std::nullopt;
  // A final event without a message still counts, with an empty text.
  return FinalEvent{std::move(*type), text_member(event, "message").value_or("")};
}

void read_worker_stdout(platform::ReadPipe pipe, FinalEventSlot& slot, const EventSink& events, const LogSink& log) {
  // The destructor sets the mark even when reading throws. As a local it is destroyed after the
  // last statement, so the mark follows pipe.close().
  struct EndMark {
    FinalEventSlot& slot;
    ~EndMark() { slot.mark_output_ended(); }
  } end_mark{slot};
  run_reader("worker output reader", [&] {
    for_each_worker_output_line(
        pipe,
        [&](Json&& event) {
          // The start and end notes bracket the handling of a line, so time spent in the sink can
          // be told from silence on the pipe.
          slot.note_line_started();
          // A later final event overwrites an earlier one, so the slot holds the last.
          if (auto final = final_event_of(event)) {
            // Recorded before the event is passed on; a broken lock skips the record only.
            if (auto record = slot.record.lock()) **record = std::move(*final);
          }
          events(event);
          slot.note_line();
        },
        [&](std::string_view line) {
          slot.note_line_started();
          log(line);
          slot.note_line();
        });
  });
  pipe.close();
}

void read_worker_stderr(platform::ReadPipe pipe, StderrTail& tail, const LogSink& log) {
  struct EndMark {
    ReaderProgress& progress;
    ~EndMark() { progress.mark_ended(); }
  } end_mark{tail.progress};
  run_reader("worker error reader", [&] {
    auto keep = [&](const std::string& line) {
      tail.progress.note_line_started();
      if (auto held = tail.lines.lock()) {
        // The oldest line makes room first, so the tail never grows beyond kMaxLines here.
        if ((*held)->size() >= StderrTail::kMaxLines) (*held)->pop_front();
        (*held)->push_back(line);
      }
      log(line);
      tail.progress.note_line();
    };
    // Notices of dropped lines go through `keep` too and take a place in the tail like any other
    // line.
    for_each_pipe_line(
        pipe, [&](std::string bytes) { keep(pipe_text(std::move(bytes))); },
        [&](std::size_t length) { keep(dropped_line_text(length)); });
  });
  pipe.close();
}

Result<WorkerReaders> spawn_worker_readers(platform::ReadPipe stdout_pipe, platform::ReadPipe stderr_pipe,
                                           EventSink events, LogSink log, std::shared_ptr<void> thread_token) {
  // Shared ownership lets the detached threads go on writing even if the caller has let go of its
  // readers.
  WorkerReaders readers{std::make_shared<FinalEventSlot>(), std::make_shared<StderrTail>()};
  try {
    // `log` is copied here because the second thread takes the original. Both threads hold
    // `thread_token`, so what it owns lives at least until both have finished.
    std::thread([pipe = std::move(stdout_pipe), slot = readers.final_event, events = std::move(events), log,
                 thread_token]() mutable {
      read_worker_stdout(std::move(pipe), *slot, events, log);
    }).detach();
    std::thread([pipe = std::move(stderr_pipe), tail = readers.stderr_tail, log = std::move(log),
                 thread_token]() mutable {
      read_worker_stderr(std::move(pipe), *tail, log);
    }).detach();
  } catch (const std::system_error&) {
    // std::thread reports that no thread could be started by throwing std::system_error, which
    // becomes an ordinary failure here.
    return fail("Unable to read worker output.");
  }
  return readers;
}

}  // namespace tarvoni::processing
