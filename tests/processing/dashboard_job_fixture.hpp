#pragma once
// A dashboard-job test bench: the worker bench, the three states a job uses, and short job clocks.
#include <chrono>
#include <string>
#include <vector>

#include "app/processing_budget.hpp"
#include "processing/dashboard_job_commands.hpp"
#include "processing/process_registry.hpp"
#include "processing/processing_state.hpp"
#include "processing/worker_bench.hpp"
#include "processing/worker_state.hpp"

namespace tarvoni::processing::test {

using namespace std::chrono_literals;

class DashboardJobTest : public WorkerBench {
 protected:
  void SetUp() override {
    WorkerBench::SetUp();
    states.worker = std::make_shared<WorkerState>();
    states.processing = std::make_shared<ProcessingState>();
    states.budget = std::make_shared<app::ProcessingBudget>();
    states.worker->timing.monitor_period = 10ms;
    states.worker->timing.cancel_poll = 10ms;
  }

  void TearDown() override {
    // End whatever still runs, then let the job threads finish before the app handle goes.
    if (auto job = states.worker->job.lock()) (*job)->reset();
    EXPECT_TRUE(states.worker->threads->wait_idle(20s));
  }

  Result<std::string> start(const std::string& url, Json options = Json::object(),
                            std::optional<std::string> download = std::nullopt,
                            std::optional<std::string> render = std::nullopt) {
    auto answer = start_job_command(context(), url, std::move(options), std::move(download), std::move(render));
    if (!answer) return fail(answer.error());
    EXPECT_TRUE(answer->is_string());
    return answer->get<std::string>();
  }

  bool job_stored() { return *worker_busy(*states.worker); }
  // Waits until the monitor (or a cancel) has cleared the job.
  void wait_until_cleared() {
    ASSERT_TRUE(testing::eventually([&] { return !job_stored(); }, 20s));
  }

  std::vector<Json> worker_events_of_type(std::string_view type) {
    std::vector<Json> found;
    for (auto& payload : payloads("worker-event"))
      if (payload.is_object() && payload.value("type", "") == type) found.push_back(payload);
    return found;
  }

  app::BudgetSnapshot budget() { return app::budget_snapshot(*states.budget); }
  bool registry_empty() { return (*states.processing->registry->lock())->empty(); }

  // The three states a dashboard job uses, as the managed states hold them.
  struct JobStates {
    std::shared_ptr<WorkerState> worker;
    std::shared_ptr<ProcessingState> processing;
    std::shared_ptr<app::ProcessingBudget> budget;
  };
  JobStates states;

  DashboardJobContext context() { return DashboardJobContext{app, states.worker, states.processing, states.budget}; }
};

}  // namespace tarvoni::processing::test
