/*
 * Turns job events into single JSON lines. The named helpers only shape their fields and pass
 * through emit, which builds the line first and then holds the lock over both the final-event
 * check and the write, so threads cannot mix their lines or slip one in after the final event.
 */
#include "worker/protocol/event_writer.hpp"

#include <algorithm>
#include <cmath>

namespace tarvoni::worker {

namespace {

bool is_final_type(std::string_view type) {
  return type == "job_completed" || type == "job_failed" || type == "job_cancelled";
}

}  // namespace

void EventWriter::emit(std::string_view type, const OrderedJson& fields) {
  OrderedJson event = OrderedJson::object();
  event["type"] = type;
  event["job_id"] = job_id_;
  // A type or job_id among the fields is skipped, so it cannot replace the values set above.
  for (const auto& [key, value] : fields.items())
    if (key != "type" && key != "job_id") event[key] = value;
  std::string line = to_compact_json(event);
  line += '\n';

  std::lock_guard lock(mutex_);
  if (final_sent_) return;
  if (is_final_type(type)) final_sent_ = true;
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fflush(out_);
}

// For example, 33.37 is sent as 33.4 and 140 as 100.
void EventWriter::progress(std::string_view stage, double percent, std::string_view message) {
  // Whole tenths keep the stream readable; progress never leaves 0..100.
  const double clamped = std::clamp(std::round(percent * 10.0) / 10.0, 0.0, 100.0);
  emit("job_progress", {{"stage", stage}, {"progress", clamped}, {"message", message}});
}

void EventWriter::activity(std::string_view stage, std::string_view message) {
  emit("activity", {{"stage", stage}, {"message", message}});
}

void EventWriter::warning(std::string_view message) { emit("warning", {{"message", message}}); }

void EventWriter::failed(const Error& error) {
  emit("job_failed", {{"stage", "failed"}, {"message", error.message()}, {"code", error_code_name(error.code())}});
}

void EventWriter::cancelled() {
  emit("job_cancelled", {{"stage", "cancelled"}, {"progress", 0}, {"message", kCancelledMessage}});
}

bool EventWriter::final_sent() const {
  std::lock_guard lock(mutex_);
  return final_sent_;
}

}  // namespace tarvoni::worker
