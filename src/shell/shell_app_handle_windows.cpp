// The application handle's window operations: subsystems call them from their own threads, and
// the windows live on the main loop, so each operation is handed to the main loop and awaited.
#include <chrono>
#include <future>
#include <memory>

#include "shell/shell_impl.hpp"

namespace tarvoni::shell {

namespace {

// Long enough for a busy main loop; bounded so that a loop that has stopped (the program is
// ending) does not hold a command task for ever.
constexpr auto kMainLoopWait = std::chrono::seconds(10);

template <class T>
T on_main_loop(std::function<T()> work, T when_stopped) {
  auto promise = std::make_shared<std::promise<T>>();
  auto answer = promise->get_future();
  run_on_main([promise, work = std::move(work)] { promise->set_value(work()); });
  if (answer.wait_for(kMainLoopWait) != std::future_status::ready) return when_stopped;
  return answer.get();
}

const Status kLoopStopped = fail("the main loop did not answer");

}  // namespace

bool ShellAppHandle::has_window(std::string_view label) {
  return on_main_loop<bool>([this, label = std::string(label)] { return shell_.has_window(label); }, false);
}

Status ShellAppHandle::create_window(const app::NewWindow& window) {
  WindowSpec spec;
  spec.label = window.label;
  spec.title = window.title;
  spec.document = window.document;
  spec.width = window.width;
  spec.height = window.height;
  if (window.min_width > 0) spec.min_width = window.min_width;
  if (window.min_height > 0) spec.min_height = window.min_height;
  spec.centered = window.centered;
  spec.resizable = window.resizable;
  return on_main_loop<Status>([this, spec] { return shell_.create_window(spec); }, kLoopStopped);
}

Status ShellAppHandle::focus_window(std::string_view label) {
  return on_main_loop<Status>([this, label = std::string(label)] { return shell_.focus_window(label); }, kLoopStopped);
}

Status ShellAppHandle::close_window(std::string_view label) {
  return on_main_loop<Status>([this, label = std::string(label)] { return shell_.close_window(label); }, kLoopStopped);
}

void ShellAppHandle::apply_window_theme(std::string_view label) {
  (void)on_main_loop<bool>(
      [this, label = std::string(label)] {
        shell_.apply_window_theme(label);
        return true;
      },
      false);
}

void ShellAppHandle::request_exit() {
  run_on_main([] {
    if (GApplication* application = g_application_get_default()) g_application_quit(application);
  });
}

}  // namespace tarvoni::shell
