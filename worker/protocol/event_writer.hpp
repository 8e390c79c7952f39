#pragma once
// The job's event stream: one compact JSON object a line on standard output, each with "type"
// and "job_id" first. Lines are written whole and flushed at once, from any thread.
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::worker {

class EventWriter {
 public:
  EventWriter(std::FILE* out, std::string job_id) : out_(out), job_id_(std::move(job_id)) {}

  // Writes {"type", "job_id", ...fields}. Final events ("job_completed", "job_failed",
  // "job_cancelled") are written at most once; later events of any kind are dropped, so the
  // stream always ends with its one final event.
  void emit(std::string_view type, const OrderedJson& fields = OrderedJson::object());

  void progress(std::string_view stage, double percent, std::string_view message);
  void activity(std::string_view stage, std::string_view message);
  void warning(std::string_view message);
  // "job_failed" with the error's message and its code (contract/worker_failures.hpp).
  void failed(const Error& error);
  void cancelled();

  bool final_sent() const;
  const std::string& job_id() const { return job_id_; }

 private:
  std::FILE* out_;
  std::string job_id_;
  mutable std::mutex mutex_;
  bool final_sent_ = false;
};

inline constexpr std::string_view kCancelledMessage = "Processing cancelled.";

}  // namespace tarvoni::worker
