#pragma once
// Every event the worker writes, declared once: its "type" and the members it carries. A clip
// job's and a prefetch's events also carry "job_id"; the manager's events do not. The worker
// writes nothing else, and the host's readers of each stream read only what is declared here.
#include <span>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::contract {

// Which output an event belongs to.
// Refusal: the one line a one-shot mode writes on standard error when it refuses or fails.
enum class EventStream { ClipJob, Prefetch, SmartLayout, Merge, Manager, Refusal };

struct EventSpec {
  std::string_view type;
  EventStream stream;
  std::span<const std::string_view> members;           // always there
  std::span<const std::string_view> optional_members;  // there when they apply
  // A record-shaped event (a clip, a candidate) may carry further members of its record.
  bool open = false;
};

std::span<const EventSpec> worker_events();
std::string_view event_stream_name(EventStream stream);  // "clip_job", "prefetch", ...
const EventSpec* find_event(std::string_view type);

// Whether `event` is a declared event with the members its declaration asks for (and, unless it
// is record-shaped, no other). The message names the first fault.
Status check_worker_event(const Json& event);

}  // namespace tarvoni::contract
