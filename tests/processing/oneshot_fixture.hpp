#pragma once
// A bench for one-shot worker runs: the worker bench, and what the worker received.
#include <filesystem>
#include <string>
#include <vector>

#include "app/folders.hpp"
#include "processing/worker_bench.hpp"
#include "processing/worker_launch.hpp"

namespace tarvoni::processing::test {

class OneShotTest : public WorkerBench {
 protected:
  void remove_worker() { fs::remove(app.resources / "bin" / "worker"); }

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

  // Only the installed worker: never a development tree around the test's working folder.
  WorkerSearch search{.development_form = false, .start_folder = std::nullopt};
};

}  // namespace tarvoni::processing::test
