// Worker events applied to a running item: which ones count, what they change, which hook-queue
// event each sends, and the progress throttle.
#include "hook_queue/worker_events.hpp"

#include "hook_queue/hook_events.hpp"
#include "hook_queue_fixture.hpp"

namespace tarvoni::hook_queue::test {
namespace {

// Feeds worker events, as JSON, to a sink tied to one item and one attempt, then checks the item
// and the queue events sent. Setup publishes the host, stores two running items and makes the sink
// for "run" at attempt 2, which must match the item's attempts or its events are ignored. The
// first event with a job_id ties the item to that job, and events from other jobs are dropped.
// send() adds the usual job_id when none is given, and types() shortens the sent events to
// "type:event".
class WorkerEventsTest : public HookQueueBench {
 protected:
  void SetUp() override {
    HookQueueBench::SetUp();
    publish_host();
    auto running = make_item("run", HookStatus::Downloading, "/a.mkv");
    running.stage = "validating_url";
    running.attempts = 2;
    auto other = make_item("other", HookStatus::Downloading, "/b.mkv");
    other.stage = "validating_url";
    put_items({running, other});
    sink = make_hook_event_sink(host, state, "run", 2);
  }
  void send(Json event) {
    if (event.is_object() && !event.contains("job_id")) event["job_id"] = "job_a";
    apply_hook_worker_event(*sink, event);
  }
  std::vector<std::string> types() {
    std::vector<std::string> out;
    for (const auto& e : queue_events()) out.push_back(e["type"].get<std::string>() + ":" + e.value("event", ""));
    return out;
  }
  std::shared_ptr<HookEventSink> sink;
};

TEST_F(WorkerEventsTest, EventsOfAnotherRunOrWithoutAJobIdAreIgnored) {
  // Bypasses send(), which would add a job_id.
  apply_hook_worker_event(*sink, Json{{"type", "warning"}, {"message", "no id"}});
  send({{"type", "warning"}, {"message", "first"}});
  send({{"type", "warning"}, {"message", "foreign"}, {"job_id", "job_b"}});
  EXPECT_EQ(item("run").message, "first");
  EXPECT_EQ(item("run").job_id, "job_a");
  EXPECT_EQ(types(), (std::vector<std::string>{"job:JOB_WARNING"}));

  // The job_id matches, so the attempt number alone must rule this sink out.
  auto stale_sink = make_hook_event_sink(host, state, "run", 1);  // an older attempt
  apply_hook_worker_event(*stale_sink, Json{{"type", "warning"}, {"message", "old"}, {"job_id", "job_a"}});
  EXPECT_EQ(item("run").message, "first");
}

TEST_F(WorkerEventsTest, ReportsMoveTheItemAndChooseTheEvent) {
  send({{"type", "job_started"}, {"stage", "validating_url"}, {"message", "go"}});
  // A stage the rules don't know sends no event.
  send({{"type", "job_progress"}, {"stage", "mystery"}, {"progress", 50}, {"message", "m2"}});
  // Of these two reports within one stage, just one sends JOB_ACTIVITY, yet the later text still
  // becomes the item's message.
  send({{"type", "activity"}, {"stage", "validating_url"}, {"message", "LLM: thinking"}});
  send({{"type", "activity"}, {"stage", "validating_url"}, {"message", "plain"}});
  send({{"type", "activity"}, {"stage", "transcribing"}, {"ai_review", {{"status", "checking"}, {"z", 1}}}});
  // A review with an unknown status is not taken, so the one from the line before stays.
  send({{"type", "job_progress"}, {"stage", "transcribing"}, {"ai_review", {{"status", "bogus"}}}});
  send({{"type", "source_ready"}, {"source_path", "/src.mp4"}});
  send({{"type", "clip_ready"}, {"path", "/1.mp4"}, {"start", 1}});
  // The second clip replaces the first as a whole: "start" is gone and only "end" remains.
  send({{"type", "clip_ready"}, {"path", "/2.mp4"}, {"end", 2}});
  send({{"type", "metadata_ready"}, {"metadata_path", "/m.json"}});
  send({{"type", "job_completed"}, {"output_dir", "/out"}});
  // This event leaves status and error alone, just as job_completed does not make the item READY.
  send({{"type", "job_failed"}, {"message", "ignored here"}});
  EXPECT_EQ(types(), (std::vector<std::string>{"job:JOB_STARTED", "job:JOB_ACTIVITY", "job:JOB_STAGE_CHANGED"}));
  const HookQueueItem now = item("run");
  EXPECT_EQ(now.status, HookStatus::Analyzing);
  EXPECT_EQ(now.message, "plain");
  EXPECT_EQ(now.ai_review, (Json{{"status", "checking"}, {"z", 1}}));
  EXPECT_EQ(now.source_path, "/src.mp4");
  EXPECT_EQ(now.output_path, "/2.mp4");
  EXPECT_EQ(now.clip, (Json{{"end", 2}}));
  EXPECT_EQ(now.metadata_path, "/m.json");
  EXPECT_EQ(now.output_dir, "/out");
  EXPECT_FALSE(now.error);
}

TEST_F(WorkerEventsTest, ProgressEventsAreThrottledPerRun) {
  host->timing_mut().progress_interval = 300ms;
  send({{"type", "job_progress"}, {"stage", "validating_url"}, {"progress", 10}});
  send({{"type", "job_progress"}, {"stage", "validating_url"}, {"progress", 20}});  // too soon: memory only
  // The item follows each report even when no event goes out: 20% of validating_url's ten points
  // is 2.
  EXPECT_DOUBLE_EQ(item("run").progress, 2);
  // Its own sink has its own throttle, so this event goes out although "run" has just sent one.
  auto other = make_hook_event_sink(host, state, "other", 0);
  apply_hook_worker_event(
      *other, Json{{"type", "job_progress"}, {"stage", "validating_url"}, {"progress", 5}, {"job_id", "job_o"}});
  // Longer than the 300 ms interval, so the next report is due again.
  std::this_thread::sleep_for(350ms);
  send({{"type", "job_progress"}, {"stage", "validating_url"}, {"progress", 30}});
  const auto events = queue_events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0]["id"], "run");
  EXPECT_EQ(events[1]["id"], "other");
  EXPECT_EQ(events[2]["progress"], 3.0);
  // The member is present as null, not left out.
  EXPECT_TRUE(events[0]["message"].is_null());
  EXPECT_EQ(events[0].size(), 9u);
  EXPECT_FALSE(fs::exists(queue_file()));  // progress alone is never saved

  // Right after a job event, progress waits its turn too.
  send({{"type", "job_progress"}, {"stage", "downloading"}, {"progress", 0}});
  // The stage change just before restarted the interval, so this report sends nothing and the job
  // event stays last.
  send({{"type", "job_progress"}, {"stage", "downloading"}, {"progress", 50}});
  EXPECT_EQ(queue_events().back()["event"], "JOB_STAGE_CHANGED");
}

}  // namespace
}  // namespace tarvoni::hook_queue::test
