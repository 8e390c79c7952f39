#pragma once
// A dashboard-job test bench: a temporary home, a recording app handle whose resource folder holds
// the fake worker as the installed worker, the three states a job uses, and short job clocks.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/managed_states.hpp"
#include "app/processing_budget.hpp"
#include "processing/dashboard_job_commands.hpp"
#include "processing/process_registry.hpp"
#include "processing/processing_state.hpp"
#include "processing/worker_state.hpp"
#include "support/fake_app_handle.hpp"
#include "support/fake_worker.hpp"
#include "support/temp_home.hpp"

namespace tarvoni::processing::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class DashboardJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app.resources = home.dir().make_dir("resources");
    install_worker(testing::fake_worker_path());
    states.worker = std::make_shared<WorkerState>();
    states.processing = std::make_shared<ProcessingState>();
    states.budget = std::make_shared<app::ProcessingBudget>();
    states.worker->timing.monitor_period = 10ms;
    states.worker->timing.cancel_poll = 10ms;
    worker.export_environment(home.environment());
  }

  void TearDown() override {
    // End whatever still runs, then let the job threads finish before the app handle goes.
    if (auto job = states.worker->job.lock()) (*job)->reset();
    EXPECT_TRUE(states.worker->threads->wait_idle(20s));
  }

  // The program found as <resources>/bin/worker.
  void install_worker(const fs::path& program) {
    const fs::path bin = app.resources / "bin";
    fs::create_directories(bin);
    fs::remove(bin / "worker");
    fs::create_symlink(program, bin / "worker");
  }

  Result<std::string> start(const std::string& url, Json options = Json::object(),
                            std::optional<std::string> download = std::nullopt,
                            std::optional<std::string> render = std::nullopt) {
    auto answer = start_job_command(app, states, url, std::move(options), std::move(download), std::move(render));
    if (!answer) return fail(answer.error());
    EXPECT_TRUE(answer->is_string());
    return answer->get<std::string>();
  }

  bool job_stored() { return *worker_busy(*states.worker); }
  // Waits until the monitor (or a cancel) has cleared the job.
  void wait_until_cleared() { ASSERT_TRUE(testing::eventually([&] { return !job_stored(); }, 20s)); }

  std::vector<Json> payloads(std::string_view name) {
    std::vector<Json> found;
    for (const auto& event : app.events_snapshot())
      if (event.name == name) found.push_back(event.payload);
    return found;
  }
  std::vector<Json> worker_events_of_type(std::string_view type) {
    std::vector<Json> found;
    for (auto& payload : payloads("worker-event"))
      if (payload.is_object() && payload.value("type", "") == type) found.push_back(payload);
    return found;
  }

  app::BudgetSnapshot budget() { return app::budget_snapshot(*states.budget); }
  bool registry_empty() { return (*states.processing->registry->lock())->empty(); }

  testing::TempHome home;
  testing::FakeAppHandle app;
  app::ManagedStates states;
  testing::FakeWorker worker{home.dir().path()};
};

}  // namespace tarvoni::processing::test
