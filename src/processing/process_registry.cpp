/*
 * Counts the runs in progress under each label and answers whether work is going on. An entry
 * exists only while its count is at least 1, so an empty map means that nothing runs. A guard ties
 * one count to its own lifetime, and moving the guard hands over the duty to give that count back.
 */
#include "processing/process_registry.hpp"

#include <utility>

namespace tarvoni::processing {

std::string worker_label(std::string_view job_id) {
  std::string label = "worker:";
  label.append(job_id);
  return label;
}

Status register_processing(ProcessingState& state, std::string_view label) {
  auto registry = state.registry->lock();
  if (!registry) return fail(std::string(kProcessingRegistryUnavailable));
  // A missing label starts at 0, so the first run makes it 1 and a second run 2.
  ++(**registry)[std::string(label)];
  return {};
}

void unregister_processing(ProcessingState& state, std::string_view label) {
  auto registry = state.registry->lock();
  if (!registry) return;
  auto& entries = **registry;
  auto entry = entries.find(std::string(label));
  if (entry == entries.end()) return;
  // From 2 the count falls to 1 and the label stays; from 1 it falls to 0 and the label goes. A
  // leftover zero would keep processing_busy true.
  if (--entry->second == 0) entries.erase(entry);
}

Result<bool> processing_busy(ProcessingState& state) {
  auto registry = state.registry->lock();
  if (!registry) return fail(std::string(kProcessingRegistryUnavailable));
  return !(*registry)->empty();
}

Result<bool> worker_busy(WorkerState& state) {
  auto job = state.job.lock();
  if (!job) return fail(std::string(kWorkerStateUnavailable));
  return (*job)->has_value();
}

// The moved-from state pointer is null, which makes the other guard's release do nothing, so the
// count drops once.
ProcessingGuard::ProcessingGuard(ProcessingGuard&& other) noexcept
    : state_(std::move(other.state_)), label_(std::move(other.label_)) {}

ProcessingGuard& ProcessingGuard::operator=(ProcessingGuard&& other) noexcept {
  if (this != &other) {
    // The entry held so far is given back first, or its count would never fall.
    release();
    state_ = std::move(other.state_);
    label_ = std::move(other.label_);
  }
  return *this;
}

ProcessingGuard::~ProcessingGuard() { release(); }

void ProcessingGuard::release() {
  if (!state_) return;
  unregister_processing(*state_, label_);
  state_.reset();
}

Result<ProcessingGuard> guard_processing(const std::shared_ptr<ProcessingState>& state, std::string label) {
  // A failed registration returns before a guard exists, so no uncounted run is subtracted.
  TRY_STATUS(register_processing(*state, label));
  return ProcessingGuard(state, std::move(label));
}

}  // namespace tarvoni::processing
