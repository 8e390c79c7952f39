#pragma once
// Entering and removing the labels of running worker runs, and the "anything running?" questions
// the updater asks.
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "processing/processing_state.hpp"
#include "processing/worker_state.hpp"

namespace tarvoni::processing {

inline constexpr std::string_view kProcessingRegistryUnavailable = "Processing registry unavailable.";
inline constexpr std::string_view kWorkerStateUnavailable = "Worker state unavailable.";

// "worker:<job id>", the label of a clip-job run.
std::string worker_label(std::string_view job_id);

// One more run under the label.
Status register_processing(ProcessingState& state, std::string_view label);
// One run fewer under the label; the label goes when its last run has ended. Never fails (a
// broken lock removes nothing).
void unregister_processing(ProcessingState& state, std::string_view label);
// True while at least one run holds a label.
Result<bool> processing_busy(ProcessingState& state);
// True while a dashboard job is stored.
Result<bool> worker_busy(WorkerState& state);

// A registry entry held for as long as the guard lives.
class ProcessingGuard {
 public:
  ProcessingGuard(ProcessingGuard&& other) noexcept;
  ProcessingGuard& operator=(ProcessingGuard&& other) noexcept;
  ProcessingGuard(const ProcessingGuard&) = delete;
  ProcessingGuard& operator=(const ProcessingGuard&) = delete;
  ~ProcessingGuard();

  const std::string& label() const { return label_; }

 private:
  friend Result<ProcessingGuard> guard_processing(const std::shared_ptr<ProcessingState>&, std::string);
  ProcessingGuard(std::shared_ptr<ProcessingState> state, std::string label)
      : state_(std::move(state)), label_(std::move(label)) {}
  void release();
  std::shared_ptr<ProcessingState> state_;
  std::string label_;
};

Result<ProcessingGuard> guard_processing(const std::shared_ptr<ProcessingState>& state, std::string label);

}  // namespace tarvoni::processing
