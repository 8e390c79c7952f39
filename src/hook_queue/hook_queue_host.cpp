/*
 * Connects the queue to the program's folder, events, processing registry and clip worker through
 * one host object. It also finds that host, and the dispatcher's wake sender, in the shared state,
 * where both may be absent until the restore stores them. A wake copies the sender out and sends
 * after the lock is released.
 */
#include "hook_queue/hook_queue_host.hpp"

#include "app/folders.hpp"
#include "hook_queue/hook_queue_state.hpp"
#include "processing/process_registry.hpp"

namespace tarvoni::hook_queue {

Result<std::filesystem::path> hook_queue_dir() {
  return TRY(app::app_data_dir_path()) / std::string(kHookQueueFolderName);
}

std::uint64_t system_now_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  // Cast directly, -1 would become 2^64 - 1, a time far in the future.
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

HookQueueHost::HookQueueHost(app::AppHandle& app, std::shared_ptr<app::ProcessingBudget> budget,
                             std::shared_ptr<processing::ProcessingState> processing)
    : app_(app), budget_(std::move(budget)), processing_(std::move(processing)) {}

void HookQueueHost::emit(const Json& payload) const { (void)app_.emit_all(kHookQueueEventName, payload); }

Result<processing::JobWorker> HookQueueHost::run_job_worker(processing::JobRunRequest request) const {
  // The host's own search replaces whatever the caller put in the request.
  request.search = search_;
  return processing::run_job_worker(app_, std::move(request));
}

Status HookQueueHost::register_processing(std::string_view label) const {
  return processing::register_processing(*processing_, label);
}

void HookQueueHost::unregister_processing(std::string_view label) const {
  processing::unregister_processing(*processing_, label);
}

std::shared_ptr<HookQueueHost> hook_queue_host(HookQueueState& state) {
  auto held = state.host.lock();
  if (!held) return nullptr;
  return **held;
}

// The dispatcher holds the state only weakly, so when this wakes it, it can no longer lock that
// pointer.
HookQueueState::~HookQueueState() {
  std::optional<app::WakeSender> sender = *wake.lock_even_if_broken();
  if (sender) (void)sender->send();
}

void wake_hook_dispatcher(HookQueueState& state) {
  std::optional<app::WakeSender> sender;
  if (auto held = state.wake.lock()) sender = **held;
  if (sender) (void)sender->send();
}

}  // namespace tarvoni::hook_queue
