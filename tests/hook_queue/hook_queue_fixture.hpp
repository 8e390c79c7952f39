#pragma once
// A hook-queue bench: a temporary home, a recording app handle whose resource folder holds the
// fake worker, the program's budget and processing registry, a host with short periods and a
// settable clock, and the state. Candidate videos are small files under <home>/candidates.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/processing_budget.hpp"
#include "hook_queue/dispatcher.hpp"
#include "hook_queue/hook_queue_host.hpp"
#include "hook_queue/hook_queue_restore.hpp"
#include "hook_queue/hook_queue_state.hpp"
#include "hook_queue/queue_file.hpp"
#include "processing/processing_state.hpp"
#include "processing/worker_bench.hpp"

namespace tarvoni::hook_queue::test {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class HookQueueBench : public processing::test::WorkerBench {
 protected:
  void SetUp() override {
    WorkerBench::SetUp();
    budget = std::make_shared<app::ProcessingBudget>();
    processing = std::make_shared<processing::ProcessingState>();
    host = std::make_shared<HookQueueHost>(app, budget, processing);
    threads = host->threads();
    host->set_clock([this] { return clock_ms.load(); });
    HookQueueTiming& timing = host->timing_mut();
    timing.tick = 20ms;
    timing.watch_period = 10ms;
    timing.cancel_poll = 10ms;
    state = std::make_shared<HookQueueState>();
  }

  void TearDown() override {
    // The queue ends as at the program's end: nothing new starts, every worker is ended and every
    // thread of the queue is waited for; only then do the state and the app handle go.
    if (state) {
      if (!hook_queue_host(*state)) publish_host();  // a test that ticks by hand may not have
      EXPECT_TRUE(stop_hook_queue(*state, 20s));
    }
    state.reset();
    host.reset();
    EXPECT_TRUE(threads->wait_idle(20s));
  }

  fs::path queue_dir() { return home.local_app_data() / "com.obrelu.zedodavivir" / "multistream"; }
  fs::path queue_file() { return queue_dir() / "hook-queue.json"; }
  std::string log_text() { return testing::read_text(queue_dir() / "hook-queue.log"); }

  // Publishes the host without starting a dispatcher (tests then tick by hand).
  void publish_host() { *state->host.lock_even_if_broken() = host; }
  void restore() { restore_hook_queue(host, state); }

  fs::path candidate(const std::string& name = "clip.mkv") {
    return home.dir().write_file(fs::path("candidates") / name, "not really a video");
  }

  // Payloads of "multistream-hook-queue", oldest first.
  std::vector<Json> queue_events() { return payloads("multistream-hook-queue"); }
  // The "event" names of the job events so far, in order.
  std::vector<std::string> job_event_names(const std::string& id = "") {
    std::vector<std::string> names;
    for (const auto& event : queue_events())
      if (event.value("type", "") == "job" && (id.empty() || event["item"]["id"] == id))
        names.push_back(event["event"].get<std::string>());
    return names;
  }

  QueueData data() { return *state->queue.lock_even_if_broken(); }
  HookQueueItem item(const std::string& id) {
    for (const auto& it : data().items)
      if (it.id == id) return it;
    ADD_FAILURE() << "no item " << id;
    return {};
  }
  void put_items(std::vector<HookQueueItem> items) { state->queue.lock_even_if_broken()->items = std::move(items); }

  // Waits until the item's status is `status`.
  bool wait_status(const std::string& id, HookStatus status, std::chrono::milliseconds limit = 40s) {
    return testing::eventually([&] { return item(id).status == status; }, limit);
  }

  std::atomic<std::uint64_t> clock_ms{1'700'000'000'000};
  std::shared_ptr<app::ProcessingBudget> budget;
  std::shared_ptr<processing::ProcessingState> processing;
  std::shared_ptr<HookQueueHost> host;
  std::shared_ptr<processing::JobThreadTally> threads;
  std::shared_ptr<HookQueueState> state;
};

// A stored item with the given id, path and status.
inline HookQueueItem make_item(std::string id, HookStatus status = HookStatus::Queued, std::string path = "") {
  HookQueueItem item;
  item.id = std::move(id);
  item.dedup_key = "s|" + item.id;
  item.status = status;
  item.path = std::move(path);
  if (status == HookStatus::Ready) {
    item.stage = "completed";
    item.progress = 100;
  } else if (status == HookStatus::Failed) {
    item.stage = "failed";
    item.error = "x";
    item.failed_stage = "rendering";
    item.failed_at = 1;
  } else if (status == HookStatus::Cancelled) {
    item.stage = "cancelled";
  } else if (is_running(status)) {
    item.stage = "rendering";
  }
  return item;
}

}  // namespace tarvoni::hook_queue::test
