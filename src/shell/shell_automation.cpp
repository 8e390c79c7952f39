// The automation switch: WebKitWebDriver drives the program itself. When a session starts it
// gets the program's name and version, and its first browsing context is the main window's web
// view (every web view of an automated run is created controlled by automation). Each later
// browsing context the driver asks for ("New Window") is a new program window "automation-<n>"
// showing the main document, made like the configured windows and sharing their web context.
// Its label matches no grant, so its page can run no shell operation.
#include <cstdio>

#include "shell/shell_impl.hpp"

namespace tarvoni::shell {

namespace {

WindowSpec automation_window_spec(const ShellConfig& config, int number) {
  WindowSpec spec;
  for (const auto& configured : config.windows) {
    if (configured.label == "main") spec = configured;
  }
  spec.label = "automation-" + std::to_string(number);
  spec.document = "index.html";
  spec.visible = true;
  spec.maximized = false;
  return spec;
}

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  auto* impl = static_cast<Shell::Impl*>(data);
  if (!impl->automation_main_handed_out) {
    impl->automation_main_handed_out = true;
    if (ShellWindow* main = impl->find_window("main")) return main->view;
    if (!impl->windows.empty()) return impl->windows.begin()->second.view;
  }
  WindowSpec spec = automation_window_spec(impl->config, ++impl->automation_windows);
  if (auto created = impl->create_window(spec); !created) {
    std::fprintf(stderr, "automation: %s\n", created.error().c_str());
    return nullptr;
  }
  ShellWindow* window = impl->find_window(spec.label);
  return window ? window->view : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* impl = static_cast<Shell::Impl*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, impl->config.product_name.c_str());
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(impl->config.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, static_cast<guint64>(major), static_cast<guint64>(minor),
                                      static_cast<guint64>(micro));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), impl);
}

}  // namespace

void Shell::Impl::enable_automation() {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), this);
}

}  // namespace tarvoni::shell
