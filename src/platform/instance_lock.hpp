#pragma once
// One running program per data folder, for when the session bus (which normally keeps the
// program single) is missing: an exclusive lock on "<folder>/instance.lock", held for the
// program's life, and a local socket "<folder>/instance.sock" on which the holder takes the
// messages of later launches (only from the same user).
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tarvoni::platform {

class InstanceLock {
 public:
  // The lock, or nothing when another program holds it; the message when the folder is unusable.
  static Result<std::optional<InstanceLock>> acquire(const std::filesystem::path& folder);

  InstanceLock(InstanceLock&&) noexcept;
  InstanceLock& operator=(InstanceLock&&) noexcept;
  // Stops listening (joining the listener), removes the socket, releases the lock.
  ~InstanceLock();

  // Takes later launches' messages on a thread of its own; each whole message goes to
  // `on_message` on that thread.
  Status listen(std::function<void(std::string)> on_message);

 private:
  struct State;
  explicit InstanceLock(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Hands `message` to the program holding the lock of `folder`.
Status send_to_instance(const std::filesystem::path& folder, std::string_view message);

// Whether the desktop's session bus can be reached (the same connection the application
// registers on).
bool session_bus_available();

}  // namespace tarvoni::platform
