// The application handle's operations on remote windows: handed to the main loop, awaited by the
// calling thread (a bounded wait, so a loop that has stopped does not hold the caller for ever).
#include <chrono>
#include <future>
#include <memory>

#include "shell/shell_impl.hpp"

namespace tarvoni::shell {

namespace {

constexpr auto kMainLoopWait = std::chrono::seconds(10);

// Runs `start` on the main loop, which answers through the callback it is given.
template <class T>
T await_main_loop(std::function<void(std::function<void(T)>)> start, T when_stopped) {
  auto promise = std::make_shared<std::promise<T>>();
  auto answer = promise->get_future();
  run_on_main(
      [promise, start = std::move(start)] { start([promise](T value) { promise->set_value(std::move(value)); }); });
  if (answer.wait_for(kMainLoopWait) != std::future_status::ready) return when_stopped;
  return answer.get();
}

const char* const kLoopStopped = "the main loop did not answer";

}  // namespace

Status ShellAppHandle::create_remote_window(const app::RemoteWindow& window) {
  return await_main_loop<Status>([this, window](auto done) { done(shell_.create_remote_window(window)); },
                                 fail(kLoopStopped));
}

Result<std::vector<app::WebCookie>> ShellAppHandle::window_cookies(std::string_view label, std::string_view address) {
  using Answer = Result<std::vector<app::WebCookie>>;
  return await_main_loop<Answer>(
      [this, label = std::string(label), address = std::string(address)](std::function<void(Answer)> done) {
        shell_.window_cookies(label, address, std::move(done));
      },
      fail(kLoopStopped));
}

Status ShellAppHandle::clear_window_data(std::string_view label) {
  return await_main_loop<Status>(
      [this, label = std::string(label)](std::function<void(Status)> done) {
        shell_.clear_window_data(label, std::move(done));
      },
      fail(kLoopStopped));
}

Status ShellAppHandle::navigate_window(std::string_view label, std::string_view address) {
  return await_main_loop<Status>([this, label = std::string(label), address = std::string(address)](
                                     auto done) { done(shell_.navigate_window(label, address)); },
                                 fail(kLoopStopped));
}

}  // namespace tarvoni::shell
