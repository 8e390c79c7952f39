#pragma once
// The events on their way from the program's threads to the pages: a bounded queue drained by the
// main loop, so that a flood (a worker printing millions of progress lines) can neither grow the
// program's memory nor bury the pages under scripts to run.
//
// - A progress event (payload type "<something>_progress") replaces the queued progress event of
//   the same job (same event name, window, type and job id): the old one is taken out and the new
//   one goes to the end, so the page sees the latest state, in order with everything else.
// - Every other event (a job's final event included) is never dropped: a producer waits while the
//   queue is full, which in turn holds up the worker at its pipe. A producer on the main thread
//   (which drains the queue) never waits, and no producer waits longer than kLongestWait for one
//   event; either goes over the bound instead.
// - Once closed (the program is ending) nothing waits any more and new events are dropped.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/json.hpp"

namespace tarvoni::shell {

struct OutgoingEvent {
  std::string event;
  Json payload;
  std::optional<std::string> to_label;  // nothing: every window
};

// The key under which progress events merge, or nothing for an event that never merges.
std::optional<std::string> progress_merge_key(const OutgoingEvent& event);

class OutgoingEvents {
 public:
  // Events waiting for the pages at most (before a main-thread producer goes over it).
  static constexpr std::size_t kDefaultCapacity = 1024;

  // A producer waits for room at most this long per event, then queues it anyway.
  static constexpr std::chrono::seconds kLongestWait{5};

  explicit OutgoingEvents(std::size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

  enum class Pushed { Queued, QueuedWakeConsumer, Dropped };
  // Queues the event. `may_wait`: false on the consumer's own thread. QueuedWakeConsumer asks the
  // caller to schedule a drain (none is scheduled yet).
  Pushed push(OutgoingEvent event, bool may_wait);

  // Up to `max` events in order. When none is left the queue notes that no drain is scheduled,
  // so the next push asks for one.
  std::vector<OutgoingEvent> take(std::size_t max);

  void close();
  std::size_t size() const;
  // The most events ever held at once (for measurements).
  std::size_t high_water() const;

 private:
  struct Entry {
    OutgoingEvent event;
    std::optional<std::string> key;
  };
  mutable std::mutex mutex_;
  std::condition_variable space_;
  std::list<Entry> entries_;
  // The queued progress event of each key.
  std::unordered_map<std::string, std::list<Entry>::iterator> progress_;
  std::size_t capacity_;
  std::size_t high_water_ = 0;
  bool drain_scheduled_ = false;
  bool closed_ = false;
};

}  // namespace tarvoni::shell
