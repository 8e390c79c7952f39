// A window whose page process ended (a crash in the web engine or in the graphics below it, the
// system ending it for its memory) keeps showing its last frame and answers nothing. Its page is
// loaded again by itself; what the interface keeps (the queue, the settings) lives in its local
// storage, which the new page reads as at any start. The new page is told once what happened: the
// event is held until that window's page listens for it, so it is never sent before anyone hears.
#include <cstdio>

#include "shell/shell_impl.hpp"

namespace tarvoni::shell {

namespace {

struct PageRef {
  Shell::Impl* impl;
  std::string label;
  std::weak_ptr<void> alive;
};

void free_page_ref(gpointer data) { delete static_cast<PageRef*>(data); }
void free_page_ref_closure(gpointer data, GClosure*) { free_page_ref(data); }

const char* reason_name(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "memory";
    default:
      return "ended";
  }
}

void on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* page = static_cast<PageRef*>(data);
  if (!page->alive.expired()) page->impl->restart_page(page->label, reason);
}

gboolean reload_later(gpointer data) {
  auto* page = static_cast<PageRef*>(data);
  if (!page->alive.expired()) page->impl->reload_page(page->label);
  return G_SOURCE_REMOVE;
}

struct HeldEvent {
  Shell::Impl* impl;
  std::string label;
  std::string reason;
  std::weak_ptr<void> alive;
};

// After the page's listen call has had its answer.
gboolean send_held_event(gpointer data) {
  auto* held = static_cast<HeldEvent*>(data);
  if (!held->alive.expired() && !held->impl->closing.load(std::memory_order_acquire))
    held->impl->queue_event(kPageRestartedEvent, page_restarted_payload(held->reason), held->label);
  return G_SOURCE_REMOVE;
}

}  // namespace

void Shell::Impl::watch_page_process(ShellWindow& window) {
  g_signal_connect_data(window.view, "web-process-terminated", G_CALLBACK(on_process_terminated),
                        new PageRef{this, window.label, alive_token}, free_page_ref_closure, GConnectFlags(0));
}

void Shell::Impl::restart_page(const std::string& label, WebKitWebProcessTerminationReason reason) {
  ShellWindow* window = find_window(label);
  if (!window || closing.load(std::memory_order_acquire)) return;
  // The dead page's listeners went with it; the new page registers its own.
  events.forget_window(label);
  // A document not loaded yet loads when its turn comes.
  if (!window->deferred_uri.empty()) return;
  const auto wait = window->restarts.ended(PageRestarts::Clock::now(), reason_name(reason));
  std::fprintf(stderr, "The page process of window %s ended (%s); its page is loaded again in %lld ms.\n",
               label.c_str(), reason_name(reason), static_cast<long long>(wait.count()));
  g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(wait.count()), reload_later,
                     new PageRef{this, label, alive_token}, free_page_ref);
}

void Shell::Impl::reload_page(const std::string& label) {
  ShellWindow* window = find_window(label);
  if (!window || closing.load(std::memory_order_acquire)) return;
  const gchar* shown = webkit_web_view_get_uri(window->view);
  if (shown && *shown)
    webkit_web_view_reload(window->view);
  else if (!window->document_uri.empty())
    webkit_web_view_load_uri(window->view, window->document_uri.c_str());
}

void Shell::Impl::tell_restarted_page(const std::string& label, const std::string& event) {
  if (event != kPageRestartedEvent) return;
  ShellWindow* window = find_window(label);
  if (!window) return;
  auto reason = window->restarts.take_untold();
  if (!reason) return;
  g_idle_add_full(G_PRIORITY_DEFAULT, send_held_event, new HeldEvent{this, label, *reason, alive_token},
                  [](gpointer data) { delete static_cast<HeldEvent*>(data); });
}

}  // namespace tarvoni::shell
