#pragma once
// Desktop notifications that the interface asks for (a finished job, a decision that waits, ...).
#include <cstddef>
#include <string_view>

#include "core/result.hpp"
#include "platform/notifier.hpp"

namespace tarvoni::app {

inline constexpr std::size_t kNotificationTitleMaxBytes = 80;
inline constexpr std::size_t kNotificationMessageMaxBytes = 240;
// The name the notifications are sent under.
inline constexpr std::string_view kNotifierName = "Tarvoni";

// Checks the lengths (UTF-8 bytes) and hands title and message to the notifier unchanged, as data.
Status show_system_notification(platform::Notifier& notifier, std::string_view title, std::string_view message);
// The same through the desktop's notification service.
Status show_system_notification(std::string_view title, std::string_view message);

}  // namespace tarvoni::app
