#pragma once
// The bench of every test that runs the fake worker: a temporary home, a recording app handle
// whose resource folder holds the fake worker as the installed worker, and the fake worker's
// scenario and record.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "support/fake_app_handle.hpp"
#include "support/fake_worker.hpp"
#include "support/temp_home.hpp"

namespace tarvoni::processing::test {

namespace fs = std::filesystem;

class WorkerBench : public ::testing::Test {
 protected:
  // What one case of a table has the worker do.
  using Script = std::function<void(testing::FakeWorkerScenario&)>;

  void SetUp() override {
    app.resources = home.dir().make_dir("resources");
    install_tool("worker", testing::fake_worker_path());
    worker.export_environment(home.environment());
  }

  // <resources>/bin/<name> as a link to the program.
  void install_tool(const std::string& name, const fs::path& program) {
    const fs::path bin = app.resources / "bin";
    fs::create_directories(bin);
    fs::remove(bin / name);
    fs::create_symlink(program, bin / name);
  }

  // Writes the scenario built so far; call before the run.
  void arm() { ASSERT_TRUE(worker.write_scenario()); }
  // A fresh scenario that `script` builds, written for the next run.
  void arm_script(const Script& script) {
    worker.scenario() = {};
    script(worker.scenario());
    arm();
  }

  // The payloads of the recorded events of that name, oldest first.
  std::vector<Json> payloads(std::string_view name) {
    std::vector<Json> found;
    for (const auto& event : app.events_snapshot())
      if (event.name == name) found.push_back(event.payload);
    return found;
  }

  testing::TempHome home;
  testing::FakeAppHandle app;
  testing::FakeWorker worker{home.dir().path()};
};

}  // namespace tarvoni::processing::test
