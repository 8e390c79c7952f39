// Desktop notifications through libnotify (org.freedesktop.Notifications on the session bus).
// Title and body travel as D-Bus string arguments: nothing is ever interpreted as a script. A
// server that renders body markup gets "&", "<" and ">" escaped, so text shows as written.
#include "platform/notifier.hpp"

#include <gio/gio.h>
#include <libnotify/notify.h>

#include <cstring>
#include <mutex>
#include <string>

namespace tarvoni::platform {

namespace {

// libnotify keeps process-wide state (application name, bus proxy) and is not thread-safe.
std::mutex& libnotify_mutex() {
  static std::mutex mutex;
  return mutex;
}

// D-Bus strings must be valid UTF-8: invalid sequences become U+FFFD instead of aborting the call.
std::string valid_utf8(std::string_view text) {
  gchar* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string result(fixed);
  g_free(fixed);
  // g_utf8_make_valid stops at an embedded NUL: D-Bus strings cannot carry one either.
  return result;
}

std::string escape_markup(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

bool server_renders_markup() {
  GList* caps = notify_get_server_caps();
  bool markup = false;
  for (GList* item = caps; item; item = item->next)
    if (std::strcmp(static_cast<const char*>(item->data), "body-markup") == 0) markup = true;
  g_list_free_full(caps, g_free);
  return markup;
}

class LibnotifyNotifier final : public Notifier {
 public:
  explicit LibnotifyNotifier(std::string_view application_name) : application_name_(valid_utf8(application_name)) {}

  Status notify(std::string_view title, std::string_view body) override {
    std::lock_guard lock(libnotify_mutex());
    if (!notify_is_initted()) {
      if (!notify_init(application_name_.c_str()))
        return fail("Notifications are unavailable: libnotify could not start.");
    } else {
      notify_set_app_name(application_name_.c_str());
    }
    const std::string summary = valid_utf8(title);
    const std::string text = valid_utf8(body);

    GError* error = nullptr;
    if (!show(summary, text, &error) && error && lost_service(error)) {
      // libnotify's proxy remembers the unique name of the service it first reached and learns
      // of a replacement only through the main loop of the thread that made it. The message was
      // not delivered: start over with a fresh proxy and try once more.
      g_clear_error(&error);
      notify_uninit();
      if (!notify_init(application_name_.c_str()))
        return fail("Notifications are unavailable: libnotify could not start.");
      show(summary, text, &error);
    }
    if (error) {
      std::string message = "No notification service answered: ";
      message += error->message;
      g_error_free(error);
      return fail(message);
    }
    return {};
  }

 private:
  static bool show(const std::string& summary, const std::string& plain_body, GError** error) {
    const std::string body = server_renders_markup() ? escape_markup(plain_body) : plain_body;
    NotifyNotification* notification = notify_notification_new(summary.c_str(), body.c_str(), nullptr);
    const gboolean shown = notify_notification_show(notification, error);
    g_object_unref(notification);
    if (!shown && error && !*error) g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, "unknown error");
    return shown;
  }

  static bool lost_service(const GError* error) {
    return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
  }

  std::string application_name_;
};

}  // namespace

std::unique_ptr<Notifier> desktop_notifier(std::string_view application_name) {
  return std::make_unique<LibnotifyNotifier>(application_name);
}

}  // namespace tarvoni::platform
