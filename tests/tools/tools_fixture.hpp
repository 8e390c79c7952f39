#pragma once
// The bench of the tools tests: a temporary home, the fake worker installed as the program's
// worker, a folder of fake outside programs, the program's managed states and dispatcher.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/folders.hpp"
#include "states/managed_states.hpp"
#include "app/processing_budget.hpp"
#include "commands/dispatcher.hpp"
#include "core/json.hpp"
#include "platform/process.hpp"
#include "processing/processing_state.hpp"
#include "processing/worker_state.hpp"
#include "support/fake_app_handle.hpp"
#include "support/fake_programs.hpp"
#include "support/fake_worker.hpp"
#include "support/temp_home.hpp"
#include "tools/gpu_task_state.hpp"

namespace tarvoni::tools::test {

namespace fs = std::filesystem;

class ToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app.resources = home.dir().make_dir("resources");
    fs::create_directories(app.resources / "bin");
    fs::create_symlink(testing::fake_worker_path(), app.resources / "bin" / "worker");
    worker.export_environment(home.environment());
  }

  void arm() { ASSERT_TRUE(worker.write_scenario()); }
  void arm_result(const Json& result) {
    worker.scenario().stdout_json(result);
    arm();
  }
  // The arguments the worker received after its program path.
  std::vector<std::string> worker_args() {
    auto record = worker.record();
    if (!record) return {};
    return {record->argv.begin() + 1, record->argv.end()};
  }
  bool worker_ran() { return fs::exists(worker.record_file()); }
  fs::path data_dir() { return *app::app_data_dir_path(); }
  bool registry_empty() { return (*states.processing->registry->lock())->empty(); }
  bool registry_has(const std::string& label) { return (*states.processing->registry->lock())->contains(label); }

  // Only the fake programs are found on PATH (no real Chrome, nvidia-smi or ffmpeg of the machine).
  void only_fake_programs() { home.environment().set("PATH", programs.folder().string()); }

  // A dashboard clip job held in WorkerState, as a running job holds it.
  void hold_clip_job() {
    auto slot = app::acquire_processing_slot(states.budget, app::SlotKind::Dashboard, "dashboard-job");
    ASSERT_TRUE(slot) << slot.error();
    platform::ProcessOptions sleeper;
    sleeper.argv = {"sleep", "30"};
    sleeper.kill_on_close = true;
    auto process = platform::start_process(sleeper);
    ASSERT_TRUE(process) << process.error();
    auto job = process->take_job_handle();
    auto held = states.worker->job.lock();
    (*held)->emplace(processing::ActiveJob{processing::PartialResultGuard(), std::move(*slot), std::move(*process),
                                           std::move(*job), platform::WritePipe(), "job_test"});
  }
  void drop_clip_job() { (*states.worker->job.lock())->reset(); }

  testing::TempHome home;
  testing::FakeAppHandle app;
  testing::FakeWorker worker{home.dir().path()};
  testing::FakeProgramBin programs{home.dir().path() / "programs"};
  ::tarvoni::states::ManagedStates states = ::tarvoni::states::create_managed_states();
  commands::CommandDispatcher dispatcher{app, states};
};

}  // namespace tarvoni::tools::test
