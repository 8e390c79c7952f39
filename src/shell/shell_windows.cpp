// Windows and their web views: one shared web context, one content manager per window (so the
// host bridge carries the window's label), navigation kept on the page scheme.
#include <array>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/desktop_opener.hpp"
#include "shell/host_bridge_script.hpp"
#include "shell/schemes.hpp"
#include "shell/shell_impl.hpp"
#include "shell/web_sandbox.hpp"

namespace tarvoni::shell {

namespace {

constexpr const char* kThemeCss = R"CSS(
window.tarvoni-themed headerbar,
window.tarvoni-themed headerbar:backdrop {
  background-image: none;
  background-color: #09090B;
  color: #F4F4F5;
  border-bottom: 1px solid #BEF264;
}
window.tarvoni-themed headerbar .title { color: #F4F4F5; }
window.tarvoni-themed decoration { border: 1px solid #BEF264; }
)CSS";

struct WindowSignalData {
  Shell::Impl* impl;
  std::string label;
};

bool opens_in_default_app(std::string_view uri) {
  for (std::string_view scheme : {"http:", "https:", "mailto:", "tel:"}) {
    if (uri.size() >= scheme.size() && g_ascii_strncasecmp(uri.data(), scheme.data(), scheme.size()) == 0) return true;
  }
  return false;
}

// Documents of a window stay on the page scheme. A link the user follows to a web, mail or
// telephone address opens in the default application instead.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const gchar* uri_text = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string uri = uri_text ? uri_text : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && (is_page_scheme_uri(uri) || uri == "about:blank")) {
    return FALSE;
  }
  if (webkit_navigation_action_is_user_gesture(action) && opens_in_default_app(uri)) {
    std::thread([uri] { (void)platform::desktop_opener()->open(uri); }).detach();
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* d = static_cast<WindowSignalData*>(data);
  // A new document starts with no listeners of its own.
  if (event == WEBKIT_LOAD_STARTED) d->impl->events.forget_window(d->label);
  if (event == WEBKIT_LOAD_FINISHED) d->impl->on_awaited_window_loaded(d->label);
}

void on_window_destroy(GtkWidget*, gpointer data) {
  auto* d = static_cast<WindowSignalData*>(data);
  d->impl->forget_window(d->label);
}

void free_signal_data(gpointer data, GClosure*) { delete static_cast<WindowSignalData*>(data); }

// Closing a window (its close button, the window manager, or close_window) first lets its page
// finish: the view is asked to close, which runs the page's "beforeunload" handlers (the
// interface writes its waiting storage there), and the window goes when the view agrees
// ("close"). A page that has not agreed within kPageCloseLimit does not keep its window open.
constexpr guint kPageCloseLimitMs = 1000;
// Seconds between a page process's checks of its own memory use.
constexpr double kPageMemoryPollSeconds = 120.0;
constexpr const char* kClosingKey = "tarvoni-closing";
constexpr const char* kDestroyedKey = "tarvoni-destroyed";

void destroy_window_once(GtkWidget* window) {
  if (g_object_get_data(G_OBJECT(window), kDestroyedKey)) return;
  g_object_set_data(G_OBJECT(window), kDestroyedKey, GINT_TO_POINTER(1));
  gtk_widget_destroy(window);
}

gboolean close_without_page(gpointer window) {
  destroy_window_once(GTK_WIDGET(window));
  g_object_unref(window);
  return G_SOURCE_REMOVE;
}

gboolean on_window_delete(GtkWidget* window, GdkEvent*, gpointer view) {
  if (g_object_get_data(G_OBJECT(window), kClosingKey)) return TRUE;  // already asked
  g_object_set_data(G_OBJECT(window), kClosingKey, GINT_TO_POINTER(1));
  g_timeout_add(kPageCloseLimitMs, close_without_page, g_object_ref(window));
  webkit_web_view_try_close(WEBKIT_WEB_VIEW(view));
  return TRUE;
}

void on_view_close(WebKitWebView*, gpointer window) { destroy_window_once(GTK_WIDGET(window)); }

void on_window_destroyed_mark(GtkWidget* window, gpointer) {
  g_object_set_data(G_OBJECT(window), kDestroyedKey, GINT_TO_POINTER(1));
}

void set_default_icon(const std::vector<std::uint8_t>& rgba) {
  if (rgba.size() != 16 * 16 * 4) return;
  GBytes* bytes = g_bytes_new(rgba.data(), rgba.size());
  GdkPixbuf* icon = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, 16, 16, 16 * 4);
  gtk_window_set_default_icon(icon);
  g_object_unref(icon);
  g_bytes_unref(bytes);
}

}  // namespace

void Shell::Impl::create_context() {
  std::string data_dir = config.website_data_dir.string();
  std::string cache_dir = config.website_cache_dir.string();
  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", data_dir.empty() ? nullptr : data_dir.c_str(),
                                      "base-cache-directory", cache_dir.empty() ? nullptr : cache_dir.c_str(), nullptr);
  // A page process checks its own memory use on a timer of its main thread, which then wakes a
  // still window every few seconds; our pages are few and small, so a check every two minutes
  // keeps them within the same limits at a fraction of the wake-ups.
  WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_poll_interval(memory, kPageMemoryPollSeconds);
  context = WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, "memory-pressure-settings", memory, nullptr));
  webkit_memory_pressure_settings_free(memory);
  g_object_unref(data);
  register_schemes();
  if (config.automation) enable_automation();

  for (const auto& spec : config.windows) {
    if (spec.dark) {
      g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
      break;
    }
  }
  theme_css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(theme_css, kThemeCss, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(theme_css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  set_default_icon(config.icon_rgba);
}

// A window whose document waits for another window's page shares that page's process (and with
// it the context and the automation setting, which a related view takes from the other view): the
// hidden main window then costs no page process of its own. Its content manager stays its own, so
// the host still knows which window a message comes from.
WebKitWebView* Shell::Impl::new_web_view(WebKitUserContentManager* content, const std::string& awaited_label) {
  const ShellWindow* awaited = awaited_label.empty() ? nullptr : find_window(awaited_label);
  if (awaited) {
    return WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", awaited->view, "user-content-manager", content, nullptr));
  }
  return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                      "is-controlled-by-automation", config.automation ? TRUE : FALSE, nullptr));
}

Status Shell::Impl::create_window(const WindowSpec& spec) {
  if (windows.contains(spec.label)) return fail("a window with the label `" + spec.label + "` already exists");
  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(application));
  gtk_window_set_title(window, spec.title.c_str());
  gtk_window_set_resizable(window, spec.resizable);
  gtk_window_set_decorated(window, spec.decorations);
  if (spec.decorations) {
    GtkWidget* bar = gtk_header_bar_new();
    gtk_header_bar_set_title(GTK_HEADER_BAR(bar), spec.title.c_str());
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), TRUE);
    gtk_widget_show(bar);
    gtk_window_set_titlebar(window, bar);
  }
  gtk_window_set_keep_above(window, spec.always_on_top);
  const bool shrunk = size_for_screen(window, {spec.width, spec.height, spec.min_width, spec.min_height});
  if (spec.centered || shrunk) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (spec.maximized) gtk_window_maximize(window);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  std::string page_pattern = std::string(kPageOrigin) + "/*";
  std::array<const gchar*, 2> allow = {page_pattern.c_str(), nullptr};
  std::string bridge = host_bridge_script(spec.label, local_file_base());
  WebKitUserScript* script = webkit_user_script_new(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow.data(), nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  auto* view = new_web_view(content, spec.load_after_painted);
  g_object_unref(content);  // the view holds it
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  if (std::getenv("TARVONI_WEB_CONSOLE")) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  if (!spec.gpu_compositing)
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect_data(view, "load-changed", G_CALLBACK(on_load_changed), new WindowSignalData{this, spec.label},
                        free_signal_data, GConnectFlags(0));
  g_signal_connect_data(window, "destroy", G_CALLBACK(on_window_destroy), new WindowSignalData{this, spec.label},
                        free_signal_data, GConnectFlags(0));
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroyed_mark), nullptr);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_window_delete), view);
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), window);

  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));

  std::string uri = std::string(kPageOrigin) + "/" + spec.document;
  auto& record = windows[spec.label];
  record = ShellWindow{spec.label, window, view, content};
  record.document_uri = uri;
  attach_command_channel(record);
  attach_file_drop(record);
  watch_page_process(record);

  if (spec.load_after_painted.empty())
    webkit_web_view_load_uri(view, uri.c_str());
  else
    defer_load(record, uri, spec.load_after_painted);
  if (spec.visible) gtk_widget_show(GTK_WIDGET(window));
  return {};
}

void Shell::Impl::forget_window(const std::string& label) {
  windows.erase(label);
  events.forget_window(label);
  // First: a hidden window that goes now does not start loading its page on the way.
  close_hidden_windows_when_none_shown();
  start_loads_after(label);
}

void Shell::Impl::close_page_window(ShellWindow& window) {
  on_window_delete(GTK_WIDGET(window.window), nullptr, window.view);
}

void Shell::Impl::close_hidden_windows_when_none_shown() {
  if (closing.load(std::memory_order_acquire)) return;
  std::vector<GtkWidget*> hidden;
  for (const auto& [label, window] : windows) {
    if (window.remote) continue;  // an outside page's window never keeps the program running
    if (gtk_widget_get_visible(GTK_WIDGET(window.window))) return;
    hidden.push_back(GTK_WIDGET(window.window));
  }
  // Each destroy comes back here through forget_window and finds the rest still hidden.
  for (GtkWidget* window : hidden) destroy_window_once(window);
}

void Shell::apply_window_theme(const std::string& label) {
  auto* w = impl_->find_window(label);
  if (!w) return;
  gtk_style_context_add_class(gtk_widget_get_style_context(GTK_WIDGET(w->window)), "tarvoni-themed");
}

}  // namespace tarvoni::shell
