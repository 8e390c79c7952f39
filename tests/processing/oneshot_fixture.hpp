#pragma once
// A bench for one-shot worker runs: a temporary home, a recording app handle whose resource
// folder holds the fake worker as the installed worker, and the fake worker's scenario and record.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/folders.hpp"
#include "processing/worker_launch.hpp"
#include "support/fake_app_handle.hpp"
#include "support/fake_worker.hpp"
#include "support/temp_home.hpp"

namespace tarvoni::processing::test {

namespace fs = std::filesystem;

class OneShotTest : public ::testing::Test {
 protected:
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
  void remove_worker() { fs::remove(app.resources / "bin" / "worker"); }

  // Writes the scenario built so far; call before the run.
  void arm() { ASSERT_TRUE(worker.write_scenario()); }

  // The arguments the worker received after its program path.
  std::vector<std::string> worker_args() {
    auto record = worker.record();
    EXPECT_TRUE(record.has_value()) << (record ? "" : record.error());
    if (!record) return {};
    return {record->argv.begin() + 1, record->argv.end()};
  }
  bool worker_ran() { return fs::exists(worker.record_file()); }

  fs::path data_dir() { return *app::app_data_dir_path(); }

  // A video file of a supported kind under the temporary folder.
  fs::path make_video(const std::string& relative) { return home.dir().write_file(relative, "video"); }

  std::vector<Json> payloads(std::string_view name) {
    std::vector<Json> found;
    for (const auto& event : app.events_snapshot())
      if (event.name == name) found.push_back(event.payload);
    return found;
  }

  testing::TempHome home;
  testing::FakeAppHandle app;
  testing::FakeWorker worker{home.dir().path()};
  // Only the installed worker: never a development tree around the test's working folder.
  WorkerSearch search{.development_form = false, .start_folder = std::nullopt};
};

}  // namespace tarvoni::processing::test
