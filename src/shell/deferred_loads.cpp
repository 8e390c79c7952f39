// Windows whose document waits for another window to be drawn first. The hidden main window's
// interface is large: loading it while the splash is still being laid out and painted delays the
// only thing the user sees at start, and both compete for the same cores. It loads once the
// splash's page has finished its opening animations (the card fades in over 0.3 s: its first
// frames are drawn at near-zero opacity, so the user sees nothing before the fade is through) and
// drawn the frame after them (the page itself says when; the view's own "finished" can come before
// the page's load event has even run), at once when it is shown before that, and when the splash
// goes, never existed, its page process ended, or it has not drawn within a limit.
#include "shell/shell_impl.hpp"

namespace tarvoni::shell {

namespace {

// Run in the awaited page: settles once its load event has run, the pictures in it have been
// fetched and decoded (a script that draws the page puts them in after the load event, which then
// does not wait for them: the splash's mark came about a second after it under load), its finite
// animations (the opening fade; not the endless spinners) have ended, and the frame after them has
// been drawn (a frame is requested at the next frame, so the second callback comes after the first
// was drawn). A page without pictures or animations, or with reduced motion, settles at its first
// frame.
constexpr const char* kDrawnScript = R"JS(
const frame = () => new Promise((next) => requestAnimationFrame(() => next()));
if (document.readyState !== "complete") await new Promise((loaded) => addEventListener("load", loaded, { once: true }));
await frame();
await Promise.allSettled([...document.images].map((image) => image.decode()));
const opening = (document.getAnimations ? document.getAnimations() : [])
  .filter((animation) => animation.effect && animation.effect.getComputedTiming().endTime !== Infinity);
await Promise.allSettled(opening.map((animation) => animation.finished));
await frame();
await frame();)JS";

// A window that has not drawn its document by then holds nothing back any more.
constexpr guint kDrawLimitMs = 10000;

struct Awaited {
  Shell::Impl* impl;
  std::string label;  // the awaited window (or, for the "show" handler, the waiting one)
  std::weak_ptr<void> alive;
};

void free_awaited(gpointer data) { delete static_cast<Awaited*>(data); }
void free_awaited_closure(gpointer data, GClosure*) { free_awaited(data); }

gboolean start_loads(gpointer data) {
  auto* awaited = static_cast<Awaited*>(data);
  if (!awaited->alive.expired()) awaited->impl->start_loads_after(awaited->label);
  return G_SOURCE_REMOVE;
}

// The page has drawn (or cannot tell: gone, navigated away, its process ended): the waiting
// documents start at low priority, after what the loop had to do for that frame.
void on_awaited_drawn(GObject* view, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error))
    g_object_unref(value);
  if (error) g_error_free(error);
  g_idle_add_full(G_PRIORITY_LOW, start_loads, data, free_awaited);
}

void on_deferred_window_shown(GtkWidget*, gpointer data) {
  auto* waiting = static_cast<Awaited*>(data);
  if (!waiting->alive.expired()) waiting->impl->load_deferred_document(waiting->label);
}

void on_awaited_process_ended(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) { start_loads(data); }

}  // namespace

void Shell::Impl::defer_load(ShellWindow& window, const std::string& uri, const std::string& after_label) {
  window.deferred_uri = uri;
  loads_after_paint[after_label].push_back(window.label);
  g_signal_connect_data(window.window, "show", G_CALLBACK(on_deferred_window_shown),
                        new Awaited{this, window.label, alive_token}, free_awaited_closure, GConnectFlags(0));
}

void Shell::Impl::start_loads_of_missing_windows() {
  std::vector<std::string> missing;
  for (const auto& [label, _] : loads_after_paint) {
    ShellWindow* awaited = find_window(label);
    if (!awaited) {
      missing.push_back(label);
      continue;
    }
    g_signal_connect_data(awaited->view, "web-process-terminated", G_CALLBACK(on_awaited_process_ended),
                          new Awaited{this, label, alive_token}, free_awaited_closure, GConnectFlags(0));
    g_timeout_add_full(G_PRIORITY_DEFAULT, kDrawLimitMs, start_loads, new Awaited{this, label, alive_token},
                       free_awaited);
  }
  for (const auto& label : missing) start_loads_after(label);
}

void Shell::Impl::on_awaited_window_loaded(const std::string& label) {
  if (!loads_after_paint.contains(label)) return;
  ShellWindow* awaited = find_window(label);
  // Only a window on screen draws frames; one that is not waits for nothing.
  if (!awaited || !gtk_widget_get_mapped(GTK_WIDGET(awaited->view))) {
    start_loads_after(label);
    return;
  }
  webkit_web_view_call_async_javascript_function(awaited->view, kDrawnScript, -1, nullptr, nullptr, nullptr, nullptr,
                                                 on_awaited_drawn, new Awaited{this, label, alive_token});
}

void Shell::Impl::start_loads_after(const std::string& label) {
  auto waiting = loads_after_paint.extract(label);
  if (waiting.empty()) return;
  for (const auto& window : waiting.mapped()) load_deferred_document(window);
}

void Shell::Impl::load_deferred_document(const std::string& label) {
  ShellWindow* window = find_window(label);
  if (!window || window->deferred_uri.empty()) return;
  const std::string uri = std::move(window->deferred_uri);
  window->deferred_uri.clear();
  webkit_web_view_load_uri(window->view, uri.c_str());
}

}  // namespace tarvoni::shell
