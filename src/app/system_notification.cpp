#include "app/system_notification.hpp"

namespace tarvoni::app {

Status show_system_notification(platform::Notifier& notifier, std::string_view title, std::string_view message) {
  if (title.size() > kNotificationTitleMaxBytes || message.size() > kNotificationMessageMaxBytes)
    return fail("Teks notifikasi terlalu panjang.");
  // No quoting or escaping: the texts never become part of a script or markup.
  return notifier.notify(title, message);
}

Status show_system_notification(std::string_view title, std::string_view message) {
  if (title.size() > kNotificationTitleMaxBytes || message.size() > kNotificationMessageMaxBytes)
    return fail("Teks notifikasi terlalu panjang.");
  const auto notifier = platform::desktop_notifier(kNotifierName);
  return show_system_notification(*notifier, title, message);
}

}  // namespace tarvoni::app
