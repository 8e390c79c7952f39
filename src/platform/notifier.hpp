#pragma once
// Desktop notifications (freedesktop, via libnotify). Title and body are passed as data.
#include <memory>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tarvoni::platform {

class Notifier {
 public:
  virtual ~Notifier() = default;
  virtual Status notify(std::string_view title, std::string_view body) = 0;
};

// Fails at notify() time when no notification service answers (no session bus).
std::unique_ptr<Notifier> desktop_notifier(std::string_view application_name);

}  // namespace tarvoni::platform
