// Items run through the real clip-job run against the fake worker, with the dispatcher thread:
// completion, failure and back-off with an injected clock, cancellation with the stop watchdog,
// and the end of a run decided only once the worker's output has been read to its end.
#include <signal.h>

#include "hook_queue/hook_queue_commands.hpp"
#include "hook_queue/item_run.hpp"
#include "hook_queue_fixture.hpp"
#include "processing/process_registry.hpp"
#include "support/slowness.hpp"

namespace tarvoni::hook_queue::test {
namespace {

// Starting the python fake worker takes seconds on a loaded machine.
constexpr auto kWorkerLimit = std::chrono::seconds(40);

Json event(std::string type, Json fields = Json::object()) {
  fields["type"] = std::move(type);
  fields["job_id"] = "$JOB_ID";
  return fields;
}

class ItemRunTest : public HookQueueBench {
 protected:
  // Restores an empty queue and enqueues one candidate; answers the item's id.
  std::string enqueue_one(Json candidate = Json::object()) {
    restore();
    candidate["path"] = candidate_path.string();
    EXPECT_TRUE(hook_queue_enqueue(*state, candidate));
    auto items = data().items;
    EXPECT_EQ(items.size(), 1u);
    return items.empty() ? "" : items[0].id;
  }
  std::vector<std::string> worker_args() {
    auto record = worker.record();
    if (!record) return {};
    return std::vector<std::string>(record->argv.begin() + 1, record->argv.end());
  }
  bool settled(const std::string& id) {
    return testing::eventually([&] { return !is_running(item(id).status) && item(id).status != HookStatus::Queued; },
                               kWorkerLimit);
  }

  fs::path candidate_path = candidate("live.mkv");
};

TEST_F(ItemRunTest, ACandidateBecomesAFinishedClip) {
  arm_script([](testing::FakeWorkerScenario& s) {
    s.stdout_json(event("job_started", {{"stage", "validating_url"}, {"message", "Mulai"}}))
        .stdout_json(event("job_progress", {{"stage", "transcribing"}, {"progress", 50}}))
        .stdout_json(event("clip_ready", {{"path", "/out/clip.mp4"}, {"score", 9}, {"other", 1}}))
        .stdout_json(event("job_completed", {{"output_dir", "/out"}, {"metadata_path", "/out/metadata.json"}}));
  });
  const std::string id = enqueue_one({{"stream_title", "Live/Show"}, {"duration", 90.5}, {"title", ".."}});
  ASSERT_TRUE(wait_status(id, HookStatus::Ready));
  const HookQueueItem done = item(id);
  EXPECT_EQ(done.progress, 100);
  EXPECT_EQ(done.output_path, "/out/clip.mp4");
  EXPECT_EQ(done.clip, (Json{{"score", 9}}));
  EXPECT_EQ(done.output_dir, "/out");
  EXPECT_TRUE(done.job_id && done.job_id->starts_with("job_"));
  EXPECT_EQ(job_event_names(id), (std::vector<std::string>{"JOB_CREATED", "JOB_QUEUED", "JOB_STARTED", "JOB_STARTED",
                                                           "JOB_STAGE_CHANGED", "JOB_COMPLETED"}));
  // Every event one sequence number after the last, starting with the restore's snapshot.
  std::uint64_t expected = 1;
  for (const auto& payload : queue_events()) EXPECT_EQ(payload["seq"], expected++);

  const auto args = worker_args();
  ASSERT_GE(args.size(), 2u);
  EXPECT_EQ(args[0], "--input-path");
  EXPECT_EQ(args[1], fs::canonical(candidate_path).string());
  const auto options_at = std::find(args.begin(), args.end(), "--options-json");
  ASSERT_NE(options_at, args.end());
  const Json options = Json::parse(*(options_at + 1));
  EXPECT_EQ(options["clip_duration"], 91);
  EXPECT_EQ(options["clip_count"], 1);
  EXPECT_EQ(options["resume_key"], id);
  EXPECT_EQ(options["output_group"], "Live_Show");
  EXPECT_EQ(options["output_name"], "Live_Show - Highlight 01");
  EXPECT_TRUE(testing::eventually([&] { return app::budget_snapshot(*budget).active == 0; }));
  EXPECT_TRUE(testing::eventually([&] { return !*processing::processing_busy(*processing); }));
  auto file = parse_queue_data(testing::read_text(queue_file()));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->items[0].status, HookStatus::Ready);
}

TEST_F(ItemRunTest, AFailedRunWaitsItsBackOffOnTheInjectedClock) {
  arm_script([](testing::FakeWorkerScenario& s) {
    s.stderr_line(R"({"api_key":"sk-never-logged"})").stderr_line("last words").final_exit_code(3);
  });
  const std::string id = enqueue_one();
  ASSERT_TRUE(testing::eventually([&] { return item(id).retry_count == 1; }, kWorkerLimit));
  HookQueueItem waiting = item(id);
  EXPECT_EQ(waiting.status, HookStatus::Queued);
  EXPECT_EQ(waiting.error, "Percobaan 1/4 gagal: Worker berhenti sebelum selesai (exit code: 3). Mencoba ulang.");
  EXPECT_EQ(waiting.not_before_ms, clock_ms + 5000);
  const std::string log = log_text();
  EXPECT_NE(log.find("gagal: Worker berhenti sebelum selesai (exit code: 3). [exit code: 3] stderr: {} | last words"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("sk-never-logged"), std::string::npos);

  // The dispatcher ticks on, but the item stays until the clock passes its due time.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(item(id).attempts, 1u);
  clock_ms += 5000;
  ASSERT_TRUE(testing::eventually([&] { return item(id).attempts == 2; }, kWorkerLimit));
}

// The worker's error stream is read on a thread of its own, which a loaded machine may run late:
// the failure is logged only once that reader is through, so the log has the worker's last words.
TEST_F(ItemRunTest, AFailedRunsLogWaitsForASlowErrorReader) {
  host->timing_mut().output_drain_limit = testing::scaled(500ms);
  app.before_emit = [](std::string_view event, const Json& payload) {
    if (event == "worker-log" && payload == "first words") std::this_thread::sleep_for(testing::scaled(1500ms));
  };
  arm_script([](testing::FakeWorkerScenario& s) {
    s.stderr_line("first words").stderr_line("last words").final_exit_code(3);
  });
  const std::string id = enqueue_one();
  ASSERT_TRUE(testing::eventually([&] { return item(id).retry_count == 1; }, kWorkerLimit));
  const std::string log = log_text();
  EXPECT_NE(log.find("stderr: first words | last words"), std::string::npos) << log;
}

TEST_F(ItemRunTest, CompletedWithoutAClipFailsAtOnce) {
  arm_script([](testing::FakeWorkerScenario& s) { s.stdout_json(event("job_completed")); });
  const std::string id = enqueue_one();
  ASSERT_TRUE(wait_status(id, HookStatus::Failed));
  EXPECT_EQ(item(id).error, "Worker selesai tanpa menghasilkan klip.");
  EXPECT_EQ(job_event_names(id).back(), "JOB_FAILED");
}

TEST_F(ItemRunTest, AWorkerIgnoringCancelIsEndedByTheWatchdogWithNothingLeftBehind) {
  const fs::path pid_file = home.root() / "child.pid";
  arm_script([&](testing::FakeWorkerScenario& s) {
    s.spawn_child(pid_file)
        .stdout_json(event("job_started", {{"stage", "downloading"}}))
        .wait_line_ignoring_cancel()
        .stdout_json(event("clip_ready", {{"path", "/c.mp4"}}))
        .stdout_json(event("job_completed"))
        .sleep_ms(60'000);
  });
  const std::string id = enqueue_one();
  ASSERT_TRUE(testing::eventually([&] { return item(id).stage == "downloading"; }, kWorkerLimit));
  ASSERT_TRUE(testing::eventually([&] { return !state->live_runs.lock_even_if_broken()->empty(); }));
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE(hook_queue_cancel(*state, id));
  EXPECT_EQ(item(id).status, HookStatus::Downloading);
  EXPECT_TRUE(item(id).cancel_requested);
  EXPECT_EQ(job_event_names(id).back(), "JOB_PROGRESS");
  ASSERT_TRUE(wait_status(id, HookStatus::Cancelled));
  EXPECT_GE(std::chrono::steady_clock::now() - asked, 2900ms);  // the 3 s grace
  EXPECT_EQ(item(id).error, "Dibatalkan.");
  auto record = worker.record();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->stdin_lines, (std::vector<std::string>{"cancel"}));
  const int child = std::stoi(testing::read_text(pid_file));
  EXPECT_TRUE(testing::eventually([&] { return !testing::process_is_alive(child); }));
  EXPECT_TRUE(testing::eventually([&] { return app::budget_snapshot(*budget).active == 0; }));
}

TEST_F(ItemRunTest, TheEndIsDecidedOnlyAfterTheOutputWasReadToItsEnd) {
  arm_script([](testing::FakeWorkerScenario& s) {
    s.stdout_json(event("job_started", {{"stage", "validating_url"}}))
        .sleep_ms(300)
        .stdout_json(event("clip_ready", {{"path", "/late.mp4"}}))
        .stdout_json(event("job_completed"));
  });
  const std::string id = enqueue_one();
  // The worker's own "job_started" has arrived (after the dispatcher's).
  ASSERT_TRUE(testing::eventually([&] { return job_event_names(id).size() >= 4; }, kWorkerLimit));
  {
    // A loaded machine: the reader cannot hand over the last events while the worker exits.
    auto held = state->queue.lock_even_if_broken();
    std::this_thread::sleep_for(1500ms);
  }
  ASSERT_TRUE(settled(id));
  EXPECT_EQ(item(id).status, HookStatus::Ready) << item(id).error.value_or("");
}

// A long queue and a chatty worker: its last lines are still being handled when it exits. The
// watcher waits while the reader keeps going, and the lines cost one save per burst.
TEST_F(ItemRunTest, AReaderStillWorkingThroughALongOutputIsWaitedFor) {
  QueueData stored;
  for (int i = 0; i < 299; ++i) {
    HookQueueItem done = make_item("done-" + std::to_string(i), HookStatus::Ready, candidate("old.mkv").string());
    done.output_path = "/out/old-" + std::to_string(i) + ".mp4";
    stored.items.push_back(std::move(done));
  }
  ASSERT_TRUE(write_hook_queue_file(queue_dir(), stored));
  host->timing_mut().output_drain_limit = testing::scaled(500ms);
  arm_script([](testing::FakeWorkerScenario& s) {
    s.stdout_json(event("job_started", {{"stage", "transcribing"}}));
    for (int i = 0; i < 1500; ++i) s.stdout_json(event("activity", {{"message", "LLM: langkah " + std::to_string(i)}}));
    s.stdout_json(event("clip_ready", {{"path", "/out/clip.mp4"}})).stdout_json(event("job_completed"));
  });
  restore();
  ASSERT_EQ(data().items.size(), 299u);
  ASSERT_TRUE(hook_queue_enqueue(*state, Json{{"path", candidate_path.string()}}));
  std::string id;
  for (const auto& it : data().items)
    if (it.status != HookStatus::Ready) id = it.id;
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(testing::eventually([&] { return item(id).status == HookStatus::Ready || item(id).retry_count > 0; },
                                  kWorkerLimit));
  EXPECT_EQ(item(id).status, HookStatus::Ready) << item(id).error.value_or("");
  auto file = parse_queue_data(testing::read_text(queue_file()));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->items.size(), 300u);
}

TEST_F(ItemRunTest, ACancelAskedBeforeTheRunStartsEndsWithoutAWorker) {
  restore();
  state->queue.lock_even_if_broken()->paused = true;
  ASSERT_TRUE(hook_queue_enqueue(*state, Json{{"path", candidate_path.string()}}));
  const std::string id = data().items[0].id;
  {
    auto queue = state->queue.lock_even_if_broken();
    queue->items[0].status = HookStatus::Downloading;
    queue->items[0].cancel_requested = true;
  }
  auto slot = app::acquire_processing_slot(budget, app::SlotKind::MultiStream, "hook-queue");
  ASSERT_TRUE(slot);
  run_hook_item(host, state, id, std::move(*slot));
  EXPECT_EQ(item(id).status, HookStatus::Cancelled);
  EXPECT_EQ(item(id).error, "Dibatalkan.");
  EXPECT_EQ(app::budget_snapshot(*budget).active, 0u);
  EXPECT_FALSE(worker.record());  // never started
}

}  // namespace
}  // namespace tarvoni::hook_queue::test
