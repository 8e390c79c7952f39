// Quitting while everything runs at once: a dashboard clip job relaying events (with a child
// that escaped its group and holds the job's output), a synchronous playlist resolution, a
// prefetch, a source-quality probe and a smart-layout preview, all with workers that never end.
// The end must come within a second, and nothing may use the application handle once it is gone.
// The case runs many times over, each time as a process of its own (shutdown closes the process
// layer for good); the sanitizer build runs it too. Quitting while a hook-queue item runs, too.
#include "program/shutdown.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "commands/dispatcher.hpp"
#include "commands/dispatch_helpers.hpp"
#include "hook_queue/hook_item.hpp"
#include "hook_queue/hook_queue_host.hpp"
#include "hook_queue/hook_queue_restore.hpp"
#include "hook_queue/hook_queue_state.hpp"
#include "platform/process.hpp"
#include "processing/worker_bench.hpp"
#include "processing/worker_state.hpp"
#include "states/managed_states.hpp"
#include "support/slowness.hpp"

namespace tarvoni::program {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Forwards to the recording handle until closed; counts every use after that.
class ClosingHandle : public app::AppHandle {
 public:
  explicit ClosingHandle(app::AppHandle& inner) : inner_(inner) {}
  void close() { closed_ = true; }
  int late_uses() const { return late_uses_.load(); }

  Status allow_local_directory(const std::filesystem::path& folder) override {
    if (note_late()) return {};
    return inner_.allow_local_directory(folder);
  }
  Status emit_all(std::string_view event, const Json& payload) override {
    if (note_late()) return {};
    return inner_.emit_all(event, payload);
  }
  Status emit_to(std::string_view label, std::string_view event, const Json& payload) override {
    if (note_late()) return {};
    return inner_.emit_to(label, event, payload);
  }
  std::filesystem::path resource_dir() const override { return inner_.resource_dir(); }

 private:
  bool note_late() {
    if (!closed_) return false;
    ++late_uses_;
    return true;
  }
  app::AppHandle& inner_;
  std::atomic<bool> closed_{false};
  std::atomic<int> late_uses_{0};
};

class QuitDuringAClipJob : public processing::test::WorkerBench, public ::testing::WithParamInterface<int> {};

TEST_P(QuitDuringAClipJob, EndsWithinASecondAndNothingUsesTheHandleAfter) {
  const auto escapee_file = home.dir().path() / "escapee.pid";
  auto& script = worker.scenario().spawn_escaping_child(escapee_file);
  for (int i = 0; i < 40; ++i)
    script.stdout_json({{"type", "job_progress"}, {"stage", "downloading"}, {"progress", i}}).sleep_ms(10);
  script.sleep_ms(120'000);
  arm();

  auto handle = std::make_unique<ClosingHandle>(app);
  states::ManagedStates states = states::create_managed_states();
  auto dispatcher = std::make_unique<commands::CommandDispatcher>(*handle, states);

  auto job =
      testing::call(*dispatcher, "start_job", Json{{"url", "https://example.com/v"}, {"options", Json::object()}});
  ASSERT_TRUE(job) << job.error();
  std::atomic<int> answered{0};
  auto count = [&answered](Result<std::string>) { ++answered; };
  dispatcher->dispatch("resolve_playlist", Json{{"url", "https://example.com/list"}}, count);
  dispatcher->dispatch("prefetch_source",
                       Json{{"url", "https://example.com/p"}, {"resumeKey", "k1"}, {"options", Json::object()}}, count);
  dispatcher->dispatch("probe_source_quality", Json{{"source", "https://example.com/q"}, {"sourceMode", "url"}}, count);
  dispatcher->dispatch(
      "analyze_smart_layout",
      Json{{"source", "https://example.com/s"}, {"sourceMode", "url"}, {"options", Json::object()}, {"force", false}},
      count);
  // Every worker is up and the clip job's readers are relaying. (On a failure here the end below
  // still runs, so a slow machine gives a failure, not a hang.)
  EXPECT_TRUE(testing::eventually([&] { return platform::marked_job_processes(0).size() >= 10; }, 60s))
      << platform::marked_job_processes(0).size();
  EXPECT_TRUE(testing::eventually([&] { return !payloads("worker-event").empty(); }, 60s));

  const auto started = Clock::now();
  // The program's own budget, stretched like every time limit of a run on a busy machine.
  const bool ended = end_background_work(*dispatcher, states, tarvoni::testing::scaled(kShutdownLimit));
  const auto took = Clock::now() - started;
  EXPECT_TRUE(ended);
  EXPECT_LT(took, tarvoni::testing::scaled(1s))
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  RecordProperty("shutdown_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  EXPECT_EQ(answered.load(), 4);  // every call was answered
  EXPECT_TRUE(platform::marked_job_processes(0).empty());

  // The order of the program's own end: dispatcher, then the handle, then the states.
  dispatcher.reset();
  handle->close();
  std::this_thread::sleep_for(300ms);  // a straggler would speak now
  EXPECT_EQ(handle->late_uses(), 0);
  EXPECT_EQ(states.worker->threads->running(), 0);
}

INSTANTIATE_TEST_SUITE_P(ManyTimes, QuitDuringAClipJob, ::testing::Range(0, 8));

// Quitting while a hook-queue item runs: the queue's dispatcher and the item's threads are done
// before the handle goes (the killed run would otherwise be reported through it), and the item is
// left running, for the next start to put back in the queue, rather than failed by the quit.
class QuitDuringAHookItem : public processing::test::WorkerBench {};

TEST_F(QuitDuringAHookItem, EndsItsThreadsBeforeTheHandleGoes) {
  worker.scenario().wait_line_or_exit_at_eof(0);
  arm();
  auto handle = std::make_unique<ClosingHandle>(app);
  states::ManagedStates states = states::create_managed_states();
  auto dispatcher = std::make_unique<commands::CommandDispatcher>(*handle, states);
  auto host = std::make_shared<hook_queue::HookQueueHost>(*handle, states.budget, states.processing);
  const auto threads = host->threads();
  hook_queue::restore_hook_queue(host, states.hook_queue);
  host.reset();

  hook_queue::HookQueueItem item;
  item.id = "live";
  item.dedup_key = "s|live";
  item.path = home.dir().write_file("candidates/clip.mkv", "not really a video").string();
  states.hook_queue->queue.lock_even_if_broken()->items.push_back(item);
  hook_queue::wake_hook_dispatcher(*states.hook_queue);
  EXPECT_TRUE(testing::eventually([&] { return !states.hook_queue->live_runs.lock_even_if_broken()->empty(); }, 60s));

  EXPECT_TRUE(end_background_work(*dispatcher, states, tarvoni::testing::scaled(kShutdownLimit)));
  dispatcher.reset();
  handle->close();
  std::this_thread::sleep_for(400ms);  // a straggler would speak now
  EXPECT_EQ(handle->late_uses(), 0);
  EXPECT_EQ(threads->running(), 0);
  EXPECT_TRUE(hook_queue::is_running(states.hook_queue->queue.lock_even_if_broken()->items.at(0).status));
}

}  // namespace
}  // namespace tarvoni::program
