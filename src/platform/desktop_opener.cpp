// Opening with the user's default applications through `gio open` (started from an argv, never a
// shell) and showing files selected through org.freedesktop.FileManager1.ShowItems.
#include "platform/desktop_opener.hpp"

#include <gio/gio.h>

#include <cctype>
#include <cerrno>

#include "core/os_error.hpp"
#include "platform/process.hpp"

namespace tarvoni::platform {

namespace {

// "scheme:..." as RFC 3986 writes a scheme (so "https://x", "mailto:a@b", "file:///x").
bool looks_like_uri(std::string_view target) {
  const auto colon = target.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  if (!std::isalpha(static_cast<unsigned char>(target[0]))) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = target[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

std::string trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return std::string(text);
}

Status run_gio_open(const std::string& argument) {
  ProcessOptions options;
  options.argv = {"gio", "open", argument};
  auto output = TRY(run_to_end(options));
  if (output.status.success()) return {};
  std::string message = trimmed(output.stderr_bytes);
  if (message.empty()) message = "gio open failed: " + output.status.text();
  return fail(message);
}

// Starts `gio open` and lets it go: the process is reaped in the background, its outcome unread.
Status start_gio_open(const std::string& argument) {
  ProcessOptions options;
  options.argv = {"gio", "open", argument};
  // The process handle is dropped at once; a small background thread reaps the child.
  TRY_STATUS(start_process(options));
  return {};
}

Result<std::filesystem::path> checked_absolute(const std::filesystem::path& path) {
  if (path.empty()) return fail(os_error_text(ENOENT));
  if (path.native().find('\0') != std::string::npos) return fail(os_error_text(EINVAL));
  std::error_code error;
  auto absolute = std::filesystem::absolute(path, error);
  if (error) return fail(os_error_text(error));
  return absolute;
}

std::filesystem::path containing_folder(const std::filesystem::path& absolute) {
  auto folder = absolute.lexically_normal().parent_path();
  return folder.empty() ? std::filesystem::path("/") : folder;
}

GVariant* show_items_arguments(const std::filesystem::path& file) {
  GFile* gfile = g_file_new_for_path(file.c_str());
  gchar* uri = g_file_get_uri(gfile);
  g_object_unref(gfile);
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", uri);
  g_free(uri);
  return g_variant_new("(ass)", &uris, "");
}

// True when the bus daemon itself says that a file manager is there or can be started: asked of
// the daemon, which answers at once, never of the file manager.
bool file_manager_reachable(GDBusConnection* bus) {
  auto ask = [bus](const char* method, GVariant* arguments) {
    return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                       method, arguments, nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  };
  bool found = false;
  if (GVariant* owner = ask("NameHasOwner", g_variant_new("(s)", "org.freedesktop.FileManager1"))) {
    gboolean has = FALSE;
    g_variant_get(owner, "(b)", &has);
    g_variant_unref(owner);
    found = has;
  }
  if (found) return true;
  if (GVariant* names = ask("ListActivatableNames", nullptr)) {
    GVariantIter* iter = nullptr;
    const gchar* name = nullptr;
    g_variant_get(names, "(as)", &iter);
    while (!found && g_variant_iter_next(iter, "&s", &name))
      found = g_strcmp0(name, "org.freedesktop.FileManager1") == 0;
    g_variant_iter_free(iter);
    g_variant_unref(names);
  }
  return found;
}

// Sends the file manager its request without waiting for the answer; false when no file manager
// can take it.
bool send_show_items(const std::filesystem::path& file) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  const bool reachable = file_manager_reachable(bus);
  if (reachable) {
    // Without a callback the call goes out marked as expecting no reply.
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems", show_items_arguments(file), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    (void)g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  }
  g_object_unref(bus);
  return reachable;
}

// True when a file manager on the session bus took the request.
bool show_items(const std::filesystem::path& file) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return false;
  }
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                "org.freedesktop.FileManager1", "ShowItems", show_items_arguments(file),
                                                nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  g_object_unref(bus);
  if (!reply) {
    g_clear_error(&error);
    return false;
  }
  g_variant_unref(reply);
  return true;
}

class GioDesktopOpener final : public DesktopOpener {
 public:
  Status open(std::string_view path_or_url) override {
    if (path_or_url.empty()) return fail(os_error_text(ENOENT));
    if (path_or_url.find('\0') != std::string_view::npos) return fail(os_error_text(EINVAL));
    // Paths go as absolute paths, so nothing (e.g. "-x") can be read as an option of gio. Its
    // option parser would keep a "--" as a file name to open, so that is no way out.
    if (looks_like_uri(path_or_url)) return run_gio_open(std::string(path_or_url));
    return open_path(std::filesystem::path(path_or_url));
  }

  Status open_path(const std::filesystem::path& path) override {
    return run_gio_open(TRY(checked_absolute(path)).string());
  }

  Status reveal(const std::filesystem::path& file) override {
    const auto absolute = TRY(checked_absolute(file));
    if (show_items(absolute)) return {};
    // No file manager answers: open the folder that holds the file.
    return run_gio_open(containing_folder(absolute).string());
  }

  Status start_open_path(const std::filesystem::path& path) override {
    return start_gio_open(TRY(checked_absolute(path)).string());
  }

  Status start_reveal(const std::filesystem::path& file) override {
    const auto absolute = TRY(checked_absolute(file));
    if (send_show_items(absolute)) return {};
    return start_gio_open(containing_folder(absolute).string());
  }
};

}  // namespace

std::unique_ptr<DesktopOpener> desktop_opener() { return std::make_unique<GioDesktopOpener>(); }

}  // namespace tarvoni::platform
