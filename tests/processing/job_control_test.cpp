/*
 * Drives cancel_job_command and submit_analysis_decision_command against a scripted worker
 * process. Each test writes the worker's scenario before start(), then checks the outcome from
 * both sides: what the worker recorded on its stdin, and what the host keeps in the stored job,
 * the dashboard budget, the registry and the emitted events. Worker and monitor run beside the
 * test, so their progress is polled with eventually() or given a short sleep before something is
 * expected to be absent.
 */
#include <algorithm>

#include "dashboard_job_fixture.hpp"
#include "support/slowness.hpp"

namespace tarvoni::processing::test {
namespace {

// A wrong count is a non-fatal failure, so the caller goes on with the first event. The result
// refers into the argument: with a temporary vector it must be used within the same expression.
// The static null gives an empty list something to refer to that outlives the call.
const Json& only(const std::vector<Json>& events) {
  EXPECT_EQ(events.size(), 1u);
  static const Json none;
  return events.empty() ? none : events.front();
}

TEST_F(DashboardJobTest, CancelReachesTheWorkerAndEndsTheJob) {
  const fs::path pid_file = home.dir().path() / "child.pid";
  worker.scenario().spawn_child(pid_file).read_stdin_to_end_obeying_cancel(
      R"({"type":"job_cancelled","message":"worker stopped"})", 3);
  ASSERT_TRUE(worker.write_scenario());
  auto job_id = start("https://example.com/1");
  ASSERT_TRUE(job_id) << job_id.error();
  // Cancelling before the child exists would leave the check of its end further down with nothing
  // to prove.
  ASSERT_TRUE(testing::eventually([&] { return fs::exists(pid_file); }));

  const auto started = std::chrono::steady_clock::now();
  auto cancelled = cancel_job_command(context(), *job_id);
  ASSERT_TRUE(cancelled) << cancelled.error();
  EXPECT_EQ(*cancelled, Json(nullptr));
  EXPECT_LT(std::chrono::steady_clock::now() - started,
            tarvoni::testing::scaled(2s));  // the worker obeyed: no grace period used up

  EXPECT_FALSE(job_stored());
  EXPECT_EQ(budget().dashboard, 0u);
  EXPECT_TRUE(registry_empty());
  EXPECT_EQ(worker.record()->stdin_lines, std::vector<std::string>{"cancel"});
  const Json host_event = {{"job_id", *job_id},
                           {"message", "Processing cancelled."},
                           {"progress", 0},
                           {"stage", "cancelled"},
                           {"type", "job_cancelled"}};
  const auto cancellations = worker_events_of_type("job_cancelled");
  // The worker prints its own job_cancelled with "worker stopped", so the host's event is searched
  // for by full equality instead of by count.
  EXPECT_NE(std::ranges::find(cancellations, host_event), cancellations.end());
  // Pins the serialised form of the expected event: its keys come out in alphabetical order.
  EXPECT_EQ(host_event.dump(),
            R"({"job_id":")" + *job_id +
                R"(","message":"Processing cancelled.","progress":0,"stage":"cancelled","type":"job_cancelled"})");
  const int child = std::stoi(testing::read_text_file(pid_file).value_or("0"));
  // The child belongs to the worker, not to the test, so its end is polled for up to 5 seconds.
  EXPECT_TRUE(testing::eventually([&] { return !testing::process_is_alive(child); }, 5s));
  // The monitor found the job gone and sent nothing.
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(worker_events_of_type("job_failed").empty());
}

TEST_F(DashboardJobTest, CancelTerminatesAWorkerThatIgnoresIt) {
  // Has to be set before the cancel; it is also the lower bound measured below.
  states.worker->timing.cancel_grace = 300ms;
  worker.scenario().wait_line_ignoring_cancel().sleep_ms(60000);
  ASSERT_TRUE(worker.write_scenario());
  auto job_id = start("https://example.com/1");
  ASSERT_TRUE(job_id);
  ASSERT_TRUE(testing::eventually([&] { return worker.record().has_value(); }));
  const int pid = worker.record()->pid;

  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(cancel_job_command(context(), *job_id));
  // The worker ignores the cancel line, so the command has to sit out the whole grace period. The
  // process check after it is not polled: the worker must be dead when the command returns.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
  EXPECT_FALSE(testing::process_is_alive(pid));
  EXPECT_EQ(budget().dashboard, 0u);
  EXPECT_TRUE(registry_empty());
  EXPECT_EQ(only(worker_events_of_type("job_cancelled"))["job_id"], *job_id);
}

// Separates two cases: with no job stored a cancel succeeds and does nothing, while an id that
// differs from the stored job's is refused and leaves that job running.
TEST_F(DashboardJobTest, CancelOfAJobThatIsNotStored) {
  worker.scenario().read_stdin_to_end();
  ASSERT_TRUE(worker.write_scenario());
  // No job: success, nothing sent.
  EXPECT_EQ(cancel_job_command(context(), "job_gone"), Json(nullptr));
  EXPECT_TRUE(app.events_snapshot().empty());

  auto job_id = start("https://example.com/1");
  ASSERT_TRUE(job_id);
  auto refused = cancel_job_command(context(), "job_other");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Job is no longer active.");
  EXPECT_TRUE(job_stored());
  ASSERT_TRUE(testing::eventually([&] { return worker.record().has_value(); }));
  // Gives a line sent by mistake time to reach the worker's record before the record is expected
  // to be empty.
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(worker.record()->stdin_lines.empty());

  states.worker->job.mark_broken();
  EXPECT_EQ(cancel_job_command(context(), *job_id).error(), "Worker state unavailable.");
  // (TearDown cannot clear a broken state: end the worker through its job handle here.)
  states.worker->job.lock_even_if_broken()->reset();
}

TEST_F(DashboardJobTest, AnalysisDecisionIsOneJsonLine) {
  worker.scenario().read_stdin_to_end();
  ASSERT_TRUE(worker.write_scenario());

  // The choice is checked first, job or not.
  for (const std::string choice : {"LITE", "", "none", " full"}) {
    // No job is stored yet, so getting the message about the choice shows that it is checked
    // before the job. "LITE" and " full" fail because case and spaces count.
    auto refused = submit_analysis_decision_command(context(), "job_x", "d", choice);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Pilihan analisis tidak valid.");
  }
  EXPECT_EQ(submit_analysis_decision_command(context(), "job_x", "d", "off").error(), "Job is no longer active.");

  auto job_id = start("https://example.com/1");
  ASSERT_TRUE(job_id);
  EXPECT_EQ(submit_analysis_decision_command(context(), "job_other", "d", "off").error(), "Job is no longer active.");
  // The quotes in the id must arrive escaped, as \"7\", so that the decision stays one valid JSON
  // line.
  ASSERT_EQ(submit_analysis_decision_command(context(), *job_id, "dec \"7\"", "lite"), Json(nullptr));
  ASSERT_EQ(submit_analysis_decision_command(context(), *job_id, "dec-8", "full"), Json(nullptr));
  ASSERT_TRUE(testing::eventually([&] { return worker.record()->stdin_lines.size() == 2; }));
  EXPECT_EQ(worker.record()->stdin_lines,
            (std::vector<std::string>{R"({"choice":"lite","command":"analysis_decision","id":"dec \"7\""})",
                                      R"({"choice":"full","command":"analysis_decision","id":"dec-8"})"}));
  // Unlike a cancel, a decision leaves the job in place.
  EXPECT_TRUE(job_stored());
}

TEST_F(DashboardJobTest, DecisionToAWorkerThatClosedItsInput) {
  // A slow monitor keeps the job stored after its worker has exited.
  states.worker->timing.monitor_period = 5s;
  worker.scenario().exit_with(0);
  ASSERT_TRUE(worker.write_scenario());
  auto job_id = start("https://example.com/1");
  ASSERT_TRUE(job_id);
  ASSERT_TRUE(testing::eventually([&] { return worker.record().has_value(); }));
  const int pid = worker.record()->pid;
  // The worker's end of the pipe closes when it exits. Writing earlier could still succeed;
  // afterwards it fails with EPIPE, which is error 32 on Linux and macOS.
  ASSERT_TRUE(testing::eventually([&] { return !testing::process_is_alive(pid); }));
  auto failed = submit_analysis_decision_command(context(), *job_id, "d", "off");
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().ends_with("(os error 32)")) << failed.error();
  EXPECT_TRUE(job_stored());
  // Cancelling still clears it: the failed write is ignored there.
  ASSERT_TRUE(cancel_job_command(context(), *job_id));
  EXPECT_FALSE(job_stored());
  EXPECT_EQ(budget().dashboard, 0u);
}

}  // namespace
}  // namespace tarvoni::processing::test
