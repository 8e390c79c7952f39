#pragma once
// The reader threads of a clip-job worker: every JSON line of its standard output is a worker
// event (handed to the run's event sink, for a dashboard job the interface event "worker-event");
// every other line, and every standard-error line, is a log line ("worker-log"). The last final
// event ("job_completed", "job_failed", "job_cancelled") is remembered for whoever watches the run.
//
// Lines that are not valid UTF-8 are decoded lossily (U+FFFD) and relayed like any other; they
// never end the relay.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_handle.hpp"
#include "core/guarded.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "platform/process.hpp"

namespace tarvoni::processing {

inline constexpr std::string_view kWorkerEventName = "worker-event";
inline constexpr std::string_view kWorkerLogName = "worker-log";

struct FinalEvent {
  std::string event_type;  // "job_completed", "job_failed" or "job_cancelled"
  std::string message;     // the event's "message" when it is a text, else empty
  bool operator==(const FinalEvent&) const = default;
};

// How far one reader thread has got: whether its stream has ended, and whether it is still
// working through the lines it read. Whoever decides a run's outcome waits on it, so that the
// worker's last lines are in before the outcome is written.
class ReaderProgress {
 public:
  void mark_ended();
  bool ended() const;
  // True once the reader has finished; false when the limit passed first.
  bool wait_ended(std::chrono::milliseconds limit);
  // Marks the reader as handling a line it has read, then counts the line once handled.
  void note_line_started() { handling_.store(true, std::memory_order_relaxed); }
  void note_line() {
    lines_.fetch_add(1, std::memory_order_relaxed);
    handling_.store(false, std::memory_order_relaxed);
  }
  // True once the reader has finished. Waits as long as the reader keeps handling lines (a line
  // whose handling is slow, a save on a busy disk, counts as working): false only when it went
  // `stall_limit` waiting for output without handling a line.
  bool wait_ended_while_reading(std::chrono::milliseconds stall_limit);

 private:
  mutable std::mutex mutex_;
  std::condition_variable ended_signal_;
  bool ended_ = false;
  std::atomic<std::uint64_t> lines_{0};
  std::atomic<bool> handling_{false};
};

// The last final event of a run (shared by the standard-output reader and whoever watches the
// run), and whether the standard-output reader has finished: once it has, the record is complete.
class FinalEventSlot {
 public:
  Guarded<std::optional<FinalEvent>> record;

  void mark_output_ended() { progress_.mark_ended(); }
  bool output_ended() const { return progress_.ended(); }
  bool wait_output_ended(std::chrono::milliseconds limit) { return progress_.wait_ended(limit); }
  void note_line_started() { progress_.note_line_started(); }
  void note_line() { progress_.note_line(); }
  bool wait_output_ended_while_reading(std::chrono::milliseconds stall_limit) {
    return progress_.wait_ended_while_reading(stall_limit);
  }

 private:
  ReaderProgress progress_;
};

// The same record under the name the hook queue's watcher knows it by.
using TerminalEvent = FinalEventSlot;

// The last 30 standard-error lines of a run, oldest first, and how far their reader has got.
struct StderrTail {
  static constexpr std::size_t kMaxLines = 30;
  Guarded<std::deque<std::string>> lines;
  ReaderProgress progress;
  // A copy of the lines; empty when the lock is broken.
  std::vector<std::string> snapshot();
};

using EventSink = std::function<void(const Json&)>;
using LogSink = std::function<void(std::string_view)>;
// What a caller other than the dashboard (the hook queue) receives the events through.
using WorkerEventSink = EventSink;

// The run's sinks. Failed emissions are ignored. The app handle must outlive the run's readers.
void emit_worker_event(app::AppHandle& app, const WorkerEventSink* handler, const Json& event);
void emit_worker_log(app::AppHandle& app, std::string_view line);
EventSink make_event_sink(app::AppHandle& app, std::optional<WorkerEventSink> handler);
LogSink make_log_sink(app::AppHandle& app);

// The line as one JSON value of any kind (white space around it allowed, nothing else after it,
// at most 128 levels of nesting), or nothing when it is a log line.
std::optional<Json> parse_worker_event_line(std::string_view line);
// Reads a worker's standard output to its end (or a read failure): each line, decoded (invalid
// UTF-8 replaced), goes to `on_event` when it is an event line, else to `on_log`. Leaves the pipe
// open.
void for_each_worker_output_line(platform::ReadPipe& pipe, const std::function<void(Json&&)>& on_event,
                                 const LogSink& on_log);
// The final event an event value carries, if any.
std::optional<FinalEvent> final_event_of(const Json& event);

// The loops of the two readers, run on the calling thread until the stream ends or a read fails;
// each closes its pipe and marks its stream as ended on its way out.
void read_worker_stdout(platform::ReadPipe pipe, FinalEventSlot& slot, const EventSink& events, const LogSink& log);
void read_worker_stderr(platform::ReadPipe pipe, StderrTail& tail, const LogSink& log);

struct WorkerReaders {
  std::shared_ptr<FinalEventSlot> final_event;
  std::shared_ptr<StderrTail> stderr_tail;
};

// Starts both readers on threads of their own (not joined). Each thread holds a copy of
// `thread_token` until it ends. Fails with "Unable to read worker output." when a thread cannot be
// created (a reader that did start ends with its stream).
Result<WorkerReaders> spawn_worker_readers(platform::ReadPipe stdout_pipe, platform::ReadPipe stderr_pipe,
                                           EventSink events, LogSink log, std::shared_ptr<void> thread_token = {});

}  // namespace tarvoni::processing
