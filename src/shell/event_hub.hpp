#pragma once
// Who hears an event. A page registers a listener for an event name, optionally with a target
// label. An event to everyone reaches every listener of that name; an event to one label
// reaches the listeners in the window of that label that name no other target, and the
// listeners anywhere whose target is that label. Used on the main thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvoni::shell {

class EventHub {
 public:
  struct Delivery {
    std::string window;      // where the listener lives
    std::int64_t handler;    // the page's callback id
    std::uint64_t event_id;  // the listener's id, sent along as "id"
    bool operator==(const Delivery&) const = default;
  };

  std::uint64_t listen(const std::string& window, const std::string& event, std::optional<std::string> target,
                       std::int64_t handler);
  // Told of each new listener (its window and event name) once it is registered: an event held for
  // a page until it listens goes out from here.
  void on_listen(std::function<void(const std::string& window, const std::string& event)> hook) {
    on_listen_ = std::move(hook);
  }
  void unlisten(const std::string& window, std::uint64_t event_id);
  // A window that closed or reloaded keeps no listeners.
  void forget_window(const std::string& window);

  std::vector<Delivery> deliveries(const std::string& event, const std::optional<std::string>& to_label) const;

 private:
  struct Listener {
    std::uint64_t id;
    std::string window;
    std::string event;
    std::optional<std::string> target;
    std::int64_t handler;
  };
  std::vector<Listener> listeners_;
  std::uint64_t next_id_ = 1;
  std::function<void(const std::string&, const std::string&)> on_listen_;
};

}  // namespace tarvoni::shell
