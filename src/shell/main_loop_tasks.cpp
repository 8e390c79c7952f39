#include "shell/main_loop_tasks.hpp"

#include <glib.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <deque>

namespace tarvoni::shell {

namespace {

std::mutex queue_mutex;
std::deque<std::function<void()>> queued;  // under queue_mutex
std::atomic<bool> tasks_waiting{false};
// The loop may be asleep in its poll (set before it sleeps, cleared when it wakes): a task handed
// over meanwhile must wake it.
std::atomic<bool> loop_may_sleep{false};

// A turn of the loop this long while it waits awake: the thread was taken off its core, or the
// loop had work of its own; either way waiting awake gains nothing for this call.
constexpr gint64 kLongTurn = 100;  // µs

// Main thread only.
unsigned answers_awaited = 0;
gint64 last_call_at = 0;  // monotonic µs
gint64 last_turn_at = 0;
bool awake_given_up = false;

bool keep_awake() {
  if (answers_awaited == 0 || awake_given_up) return false;
  const gint64 now = g_get_monotonic_time();
  if (now - last_call_at >= static_cast<gint64>(kAnswerWait.count()) || now - last_turn_at > kLongTurn) {
    awake_given_up = true;
    return false;
  }
  last_turn_at = now;
  // A thread waiting for this core (on a busy machine: perhaps the one working on the call) takes
  // it now.
  std::this_thread::yield();
  return true;
}

gboolean prepare(GSource*, gint* timeout) {
  *timeout = -1;
  if (tasks_waiting.load()) return TRUE;
  if (keep_awake()) {
    *timeout = 0;
    return FALSE;
  }
  loop_may_sleep.store(true);
  // A task handed over before the flag was seen must not wait for the next wake.
  return tasks_waiting.load();
}

gboolean check(GSource*) {
  loop_may_sleep.store(false);
  return tasks_waiting.load();
}

// One task at a time, in order, at most those queued when it began (a steady stream from other
// threads does not hold the loop). A loop run inside a task goes on with the tasks after it.
gboolean dispatch(GSource*, GSourceFunc, gpointer) {
  loop_may_sleep.store(false);
  std::size_t left = 0;
  {
    std::lock_guard lock(queue_mutex);
    left = queued.size();
  }
  for (; left > 0; --left) {
    std::function<void()> task;
    {
      std::lock_guard lock(queue_mutex);
      if (queued.empty()) break;
      task = std::move(queued.front());
      queued.pop_front();
      tasks_waiting.store(!queued.empty());
    }
    task();
  }
  return G_SOURCE_CONTINUE;
}

GSourceFuncs task_source_funcs = {prepare, check, dispatch, nullptr, nullptr, nullptr};

// Attached to the main context on first use, for the rest of the run.
void attach_task_source() {
  static GSource* source = [] {
    GSource* made = g_source_new(&task_source_funcs, sizeof(GSource));
    g_source_set_name(made, "main-loop tasks");
    g_source_set_priority(made, G_PRIORITY_DEFAULT);
    g_source_set_can_recurse(made, TRUE);
    g_source_attach(made, g_main_context_default());
    return made;
  }();
  (void)source;
}

}  // namespace

void run_on_main(std::function<void()> task) {
  GMainContext* main = g_main_context_default();
  if (g_main_context_is_owner(main)) {
    task();
    return;
  }
  // Never run here even when no thread owns the main context: once the main loop has ended, a
  // job's reader thread would otherwise touch windows and web views.
  attach_task_source();
  {
    std::lock_guard lock(queue_mutex);
    queued.push_back(std::move(task));
    tasks_waiting.store(true);
  }
  if (loop_may_sleep.load()) g_main_context_wakeup(main);
}

void answer_awaited() {
  attach_task_source();
  ++answers_awaited;
  last_call_at = last_turn_at = g_get_monotonic_time();
  awake_given_up = false;
}

void answer_arrived() {
  if (answers_awaited > 0) --answers_awaited;
}

}  // namespace tarvoni::shell
