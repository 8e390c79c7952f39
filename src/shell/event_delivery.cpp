// Events from the program's threads reach the pages through the bounded queue (outgoing_events):
// the main loop takes a batch, runs it as one script per window and takes the next batch only
// once the pages have run the previous one (or after a grace period, should a page not answer),
// so the pages are never handed more than they can run.
#include <map>
#include <memory>

#include "shell/outgoing_events.hpp"
#include "shell/shell_impl.hpp"

namespace tarvoni::shell {

namespace {

// Events run by a page in one go.
constexpr std::size_t kEventBatch = 256;
// A page that has not run its batch by then does not hold up the next one for ever.
constexpr guint kBatchGraceMilliseconds = 2000;

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

// One batch in flight: its windows' answers and the grace timer; the next batch starts once.
struct BatchInFlight {
  Shell::Impl* impl;
  std::weak_ptr<void> alive;
  int outstanding = 0;
  bool continued = false;
  guint timer = 0;

  void go_on(const std::shared_ptr<BatchInFlight>& self) {
    if (continued) return;
    continued = true;
    if (timer) g_source_remove(timer);
    timer = 0;
    if (alive.expired()) return;
    run_on_main([impl = impl, alive = alive] {
      if (!alive.expired()) impl->drain_outgoing_events();
    });
    (void)self;
  }
};

struct Holder {
  std::shared_ptr<BatchInFlight> batch;
};

void on_batch_run(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Holder> holder(static_cast<Holder*>(data));
  (void)result;  // a script error in a page's handler is the page's own
  auto& batch = holder->batch;
  if (--batch->outstanding <= 0) batch->go_on(batch);
}

gboolean on_batch_grace(gpointer data) {
  auto* holder = static_cast<Holder*>(data);
  holder->batch->timer = 0;
  holder->batch->go_on(holder->batch);
  return G_SOURCE_REMOVE;
}

}  // namespace

void Shell::Impl::queue_event(std::string event, Json payload, std::optional<std::string> to_label) {
  const auto pushed =
      outgoing.push(OutgoingEvent{std::move(event), std::move(payload), std::move(to_label)}, !on_main_thread());
  if (pushed != OutgoingEvents::Pushed::QueuedWakeConsumer) return;
  run_on_main([this, alive = std::weak_ptr<void>(alive_token)] {
    if (!alive.expired() && !closing.load(std::memory_order_acquire)) drain_outgoing_events();
  });
}

void Shell::Impl::drain_outgoing_events() {
  auto events = outgoing.take(kEventBatch);
  if (events.empty()) return;                  // the queue now knows no drain is scheduled
  std::map<std::string, std::string> scripts;  // by window label
  for (const auto& e : events) {
    for (const auto& delivery : this->events.deliveries(e.event, e.to_label)) {
      scripts[delivery.window] += delivery_script(delivery, e.event, e.payload);
    }
  }
  auto batch = std::make_shared<BatchInFlight>();
  batch->impl = this;
  batch->alive = alive_token;
  for (auto& [label, script] : scripts) {
    ShellWindow* window = find_window(label);
    if (!window) continue;
    ++batch->outstanding;
    webkit_web_view_evaluate_javascript(window->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, on_batch_run, new Holder{batch});
  }
  if (batch->outstanding == 0) return batch->go_on(batch);
  batch->timer = g_timeout_add_full(G_PRIORITY_DEFAULT, kBatchGraceMilliseconds, on_batch_grace, new Holder{batch},
                                    [](gpointer data) { delete static_cast<Holder*>(data); });
}

}  // namespace tarvoni::shell
