#pragma once
// A dispatcher over the program's command table with the fake worker installed as the program's
// worker (a link in the recording handle's resource folder) and a temporary home.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/dispatcher.hpp"
#include "states/managed_states.hpp"
#include "support/fake_app_handle.hpp"
#include "support/fake_worker.hpp"
#include "support/temp_home.hpp"

namespace tarvoni::commands {

class WorkerDispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app.resources = home.dir().make_dir("resources");
    std::filesystem::create_directories(app.resources / "bin");
    std::filesystem::create_symlink(testing::fake_worker_path(), app.resources / "bin" / "worker");
    worker.export_environment(home.environment());
  }
  // Writes the scenario built so far for the next run.
  void arm() { ASSERT_TRUE(worker.write_scenario()); }
  // A fresh scenario that `script` builds, written for the next run.
  void arm(const std::function<void(testing::FakeWorkerScenario&)>& script) {
    worker.scenario() = {};
    script(worker.scenario());
    arm();
  }
  // The arguments the worker received after its program path.
  std::vector<std::string> worker_args() {
    auto record = worker.record();
    if (!record) return {};
    return {record->argv.begin() + 1, record->argv.end()};
  }

  testing::TempHome home;
  testing::FakeAppHandle app;
  states::ManagedStates states = states::create_managed_states();
  testing::FakeWorker worker{home.dir().path()};
  CommandDispatcher dispatcher{app, states};
};

}  // namespace tarvoni::commands
