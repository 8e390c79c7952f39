/*
 * Keeps listeners in one list in order of registration, which is also the order of deliveries, and
 * scans it for each event.
 */
#include "shell/event_hub.hpp"

#include <algorithm>

namespace tarvoni::shell {

std::uint64_t EventHub::listen(const std::string& window, const std::string& event, std::optional<std::string> target,
                               std::int64_t handler) {
  std::uint64_t id = next_id_++;
  listeners_.push_back({id, window, event, std::move(target), handler});
  // Called after the listener is stored, so deliveries asked for from the hook already include it.
  if (on_listen_) on_listen_(window, event);
  return id;
}

void EventHub::unlisten(const std::string& window, std::uint64_t event_id) {
  // An id given with another window removes nothing.
  std::erase_if(listeners_, [&](const Listener& l) { return l.id == event_id && l.window == window; });
}

void EventHub::forget_window(const std::string& window) {
  std::erase_if(listeners_, [&](const Listener& l) { return l.window == window; });
}

std::vector<EventHub::Delivery> EventHub::deliveries(const std::string& event,
                                                     const std::optional<std::string>& to_label) const {
  std::vector<Delivery> out;
  for (const auto& l : listeners_) {
    if (l.event != event) continue;
    // With target a, a listener in window b hears events to a but not those to b.
    bool hears = !to_label || (l.target ? *l.target == *to_label : l.window == *to_label);
    if (hears) out.push_back({l.window, l.handler, l.id});
  }
  return out;
}

}  // namespace tarvoni::shell
