// The worker's reports and benchmark: one one-shot run each, answered unchanged, the benchmark
// registered while it runs.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "tools/worker_reports.hpp"
#include "tools_fixture.hpp"

namespace tarvoni::tools::test {
namespace {

using namespace std::chrono_literals;

// Runs the three report calls against a scripted fake worker and compares answers, errors and
// arguments exactly. A test fills the scenario, arms it so that it is written out for the worker,
// makes the call, then reads the worker's record or the registry. Filling a scenario without
// arming it again would leave the previous one in force.
class WorkerReportsTest : public ToolsTest {};

TEST_F(WorkerReportsTest, EachModeRunsOnceAndAnswersTheWorkersValue) {
  const struct {
    const char* flag;
    std::function<Result<Json>()> run;
  } modes[] = {
      {"--diagnostics", [this] { return get_system_diagnostics(app); }},
      {"--gpu-tools", [this] { return get_gpu_tools(app); }},
      {"--gpu-benchmark", [this] { return run_gpu_benchmark(app, states.processing); }},
  };
  for (const auto& mode : modes) {
    // Clears the previous mode's lines, which would otherwise be printed again before the new
    // ones.
    worker.scenario() = {};
    // The value sits between a log line and an empty last line, so it has to be picked out of the
    // output.
    worker.scenario().stdout_line("a log line").stdout_json({{"z", 1}, {"a", {{"y", true}}}}).stdout_line("");
    arm();
    auto answer = mode.run();
    ASSERT_TRUE(answer) << mode.flag << ": " << answer.error();
    EXPECT_EQ(answer->dump(), R"({"a":{"y":true},"z":1})") << mode.flag;
    EXPECT_EQ(worker_args(), (std::vector<std::string>{mode.flag, "--diagnostics-path", data_dir().string()}));
  }
}

TEST_F(WorkerReportsTest, FailuresAreAnsweredUnchanged) {
  worker.scenario().stderr_line("  CUDA tidak tersedia.  ").final_exit_code(2);
  arm();
  EXPECT_EQ(get_gpu_tools(app).error(), "CUDA tidak tersedia.");
  worker.scenario() = {};
  worker.scenario().stdout_json({"ok"}).stdout_line("trailing log");
  arm();
  EXPECT_EQ(get_system_diagnostics(app).error(),
            "Worker mengembalikan data tidak valid. Output terakhir: [\"ok\"]\ntrailing log");
  fs::remove(app.resources / "bin" / "worker");
  EXPECT_EQ(get_gpu_tools(app, {.development_form = false}).error(), "Internal worker is missing.");
}

TEST_F(WorkerReportsTest, TheBenchmarkIsRegisteredWhileItRuns) {
  // The 800 ms keep the run alive long enough for the polling below to see its label.
  worker.scenario().sleep_ms(800).stdout_json({{"tests", Json::array()}});
  arm();
  auto running = std::async(std::launch::async, [this] { return run_gpu_benchmark(app, states.processing); });
  EXPECT_TRUE(testing::eventually([&] { return registry_has("gpu-benchmark"); }, 5s));
  ASSERT_TRUE(running.get());
  EXPECT_TRUE(registry_empty());

  worker.scenario() = {};
  // Exit code 1 with nothing on stderr still gives an error, only with empty text, and the label
  // is removed on this path too.
  worker.scenario().final_exit_code(1);
  arm();
  EXPECT_EQ(run_gpu_benchmark(app, states.processing).error(), "");
  EXPECT_TRUE(registry_empty());

  states.processing->registry->mark_broken();
  EXPECT_EQ(run_gpu_benchmark(app, states.processing).error(), "Processing registry unavailable.");
}

}  // namespace
}  // namespace tarvoni::tools::test
