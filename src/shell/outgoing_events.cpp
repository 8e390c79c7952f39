#include "shell/outgoing_events.hpp"

#include <algorithm>

namespace tarvoni::shell {

std::optional<std::string> progress_merge_key(const OutgoingEvent& event) {
  const Json& payload = event.payload;
  if (!payload.is_object()) return std::nullopt;
  auto type = payload.find("type");
  if (type == payload.end() || !type->is_string()) return std::nullopt;
  const auto& name = type->get_ref<const std::string&>();
  if (!name.ends_with("_progress")) return std::nullopt;
  Json job = nullptr;
  for (const char* key : {"job_id", "jobId", "resume_key", "resumeKey"}) {
    if (auto it = payload.find(key); it != payload.end()) {
      job = *it;
      break;
    }
  }
  // A party's progress names no job: each party and candidate (and each stream) is its own thing
  // in progress, so two renders at once keep their own figures.
  Json key = Json::array({event.event, event.to_label ? Json(*event.to_label) : Json(nullptr), name, job});
  for (const char* field : {"party_id", "candidate_id", "stream_id"}) {
    auto it = payload.find(field);
    key.push_back(it == payload.end() ? Json(nullptr) : *it);
  }
  return to_compact_json(key);
}

OutgoingEvents::Pushed OutgoingEvents::push(OutgoingEvent event, bool may_wait) {
  auto key = progress_merge_key(event);
  std::unique_lock lock(mutex_);
  if (closed_) return Pushed::Dropped;
  bool merged = false;
  if (key) {
    if (auto same = progress_.find(*key); same != progress_.end()) {
      entries_.erase(same->second);
      progress_.erase(same);
      merged = true;
    }
  }
  if (!merged && may_wait) {
    // Bounded wait: should the main loop stop draining (a teardown that waits for this very
    // thread), the event goes over the bound rather than the program hanging.
    space_.wait_for(lock, kLongestWait, [&] { return closed_ || entries_.size() < capacity_; });
    if (closed_) return Pushed::Dropped;
    // While this producer waited another one may have queued a progress event of the same key.
    if (key) {
      if (auto same = progress_.find(*key); same != progress_.end()) {
        entries_.erase(same->second);
        progress_.erase(same);
      }
    }
  }
  entries_.push_back(Entry{std::move(event), key});
  if (key) progress_[*key] = std::prev(entries_.end());
  high_water_ = std::max(high_water_, entries_.size());
  if (drain_scheduled_) return Pushed::Queued;
  drain_scheduled_ = true;
  return Pushed::QueuedWakeConsumer;
}

std::vector<OutgoingEvent> OutgoingEvents::take(std::size_t max) {
  std::vector<OutgoingEvent> batch;
  {
    std::lock_guard lock(mutex_);
    while (!entries_.empty() && batch.size() < max) {
      if (entries_.front().key) progress_.erase(*entries_.front().key);
      batch.push_back(std::move(entries_.front().event));
      entries_.pop_front();
    }
    if (batch.empty()) drain_scheduled_ = false;
  }
  if (!batch.empty()) space_.notify_all();
  return batch;
}

void OutgoingEvents::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    entries_.clear();
    progress_.clear();
  }
  space_.notify_all();
}

std::size_t OutgoingEvents::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::size_t OutgoingEvents::high_water() const {
  std::lock_guard lock(mutex_);
  return high_water_;
}

}  // namespace tarvoni::shell
