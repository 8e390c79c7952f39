// GPU tool installation, cancellation and removal against the fake worker as a real process.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <latch>
#include <thread>

#include "processing/worker_run.hpp"
#include "tools/gpu_tool_install.hpp"
#include "tools_fixture.hpp"
#include "support/slowness.hpp"

namespace tarvoni::tools::test {
namespace {

using namespace std::chrono_literals;

// Every call in these tests goes through the same app and states of the fixture, so a job held, a
// state broken or an installation left running by one call is what the next call meets. A test
// scripts the fake worker, calls arm(), then installs, cancels or removes and compares the
// returned text, the relayed events and the registry. Whoever changes the scenario calls arm()
// again before the next run.
class GpuToolInstallTest : public ToolsTest {
 protected:
  GpuToolContext context() { return {app, *states.worker, *states.gpu_task, states.processing}; }
  Status install(const std::string& id, bool force = false) { return install_gpu_tool(context(), id, force); }
  // The id is copied into the task because the caller's string may be gone before the thread reads
  // it. The future from std::async waits in its destructor, so a test that returns early still
  // waits for the installation before the fixture goes away.
  std::future<Status> install_in_background(const std::string& id) {
    return std::async(std::launch::async, [this, id] { return install(id); });
  }
  // Picks the payloads out of one snapshot by event name and keeps their order, so the tests can
  // count and index progress events without minding other events.
  std::vector<Json> progress_events() {
    std::vector<Json> found;
    for (const auto& event : app.events_snapshot())
      if (event.name == "gpu-tool-progress") found.push_back(event.payload);
    return found;
  }
  // Dereferences without a check, so it suits only tests whose installation state is intact. After
  // mark_broken() a test has to call gpu_install_busy itself and read the error.
  bool installing() { return *gpu_install_busy(*states.gpu_task); }
  // The host sends this event itself before any line from the worker. Expected counts are
  // therefore one higher than the number of accepted worker lines.
  Json start_event(const std::string& id) {
    return Json{{"message", "Memulai worker GPU..."}, {"progress", 0.5}, {"tool_id", id}};
  }
};

TEST_F(GpuToolInstallTest, OnlyTheNineIdentifiersExactly) {
  arm();
  // Each entry misses by little or by much: a capital letter, a blank before or after, no text, a
  // foreign name. "whisper-model" is the start of three accepted identifiers, so a prefix match
  // would wrongly let it through.
  for (const char* id : {"Nvidia-runtime", " nvidia-runtime", "nvidia-runtime ", "", "ffmpeg", "whisper-model"}) {
    EXPECT_EQ(install(id).error(), "Tool GPU tidak dikenal.") << id;
    EXPECT_EQ(remove_gpu_tool(app, *states.worker, *states.gpu_task, id).error(), "Tool GPU tidak dapat dihapus.")
        << id;
  }
  // The identifier must be refused before anything visible happens: no process is started and not
  // even the start event is sent.
  EXPECT_FALSE(worker_ran());
  EXPECT_TRUE(progress_events().empty());
  for (const char* id : {"nvidia-runtime", "whisper-model-small", "whisper-model-medium", "whisper-model-large-v3",
                         "voice-id-model-silero-vad", "voice-id-model-ecapa-tdnn512", "topic-embedding-model-minilm",
                         "topic-embedding-model-indo-e5", "onnx-face-yunet"})
    EXPECT_TRUE(is_gpu_tool_id(id)) << id;
}

TEST_F(GpuToolInstallTest, RefusedBesideAClipJobAndOnBrokenStates) {
  arm();
  hold_clip_job();
  EXPECT_EQ(install("nvidia-runtime").error(), "Tunggu proses video selesai sebelum memasang tool GPU.");
  EXPECT_EQ(remove_gpu_tool(app, *states.worker, *states.gpu_task, "nvidia-runtime").error(),
            "Tunggu proses aktif selesai sebelum menghapus tool GPU.");
  // The job is released before the states are broken, so the errors further down come from the
  // broken marks alone.
  drop_clip_job();
  EXPECT_FALSE(worker_ran());
  EXPECT_FALSE(installing());

  states.gpu_task->installation.mark_broken();
  EXPECT_EQ(install("nvidia-runtime").error(), "GPU task state unavailable.");
  EXPECT_EQ(cancel_gpu_tool(*states.gpu_task).error(), "GPU task state unavailable.");
  EXPECT_EQ(remove_gpu_tool(app, *states.worker, *states.gpu_task, "nvidia-runtime").error(),
            "GPU task state unavailable.");
  EXPECT_EQ(gpu_install_busy(*states.gpu_task).error(), "GPU task state unavailable.");
  // Now both states are broken and the worker's message is the one returned, which shows that an
  // installation looks at the worker's job before the GPU installation state.
  states.worker->job.mark_broken();
  EXPECT_EQ(install("nvidia-runtime").error(), "Worker state unavailable.");
  EXPECT_FALSE(worker_ran());
}

TEST_F(GpuToolInstallTest, RelaysEveryLineAndEndsClean) {
  worker.scenario()
      .record_environment({"ZEDODAVIVIR_GPU_RUNTIME_DIR"})
      .stdout_json(
          {{"tool_id", "whisper-model-small"}, {"progress", 40}, {"message", "Mengunduh"}, {"speed_bps", 1000}})
      .stdout_line("  {\"tool_id\":\"whisper-model-small\",\"progress\":100}  ")
      .stderr_line("downloaded");
  arm();
  // The line on standard error does not make this run a failure; such text matters only once the
  // exit code says the run failed.
  ASSERT_TRUE(install("whisper-model-small"));
  EXPECT_EQ(worker_args(), (std::vector<std::string>{"--install-gpu-tool", "whisper-model-small", "--diagnostics-path",
                                                     data_dir().string()}));
  EXPECT_EQ(worker.record()->environment["ZEDODAVIVIR_GPU_RUNTIME_DIR"], (data_dir() / "gpu" / "runtime").string());
  const auto events = progress_events();
  // One start event plus two worker lines make three. The second worker line has blanks around its
  // JSON and no message, and is still relayed; the extra speed_bps field of the first passes
  // through unchanged.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].dump(), start_event("whisper-model-small").dump());
  EXPECT_EQ(events[1]["speed_bps"], 1000);
  EXPECT_EQ(events[2]["progress"], 100);
  EXPECT_FALSE(installing());
  EXPECT_TRUE(registry_empty());

  // A repair appends "--force" last.
  ASSERT_TRUE(install("onnx-face-yunet", true));
  EXPECT_EQ(worker_args().back(), "--force");
}

TEST_F(GpuToolInstallTest, AProgressLineOverTheLineCapIsDroppedNotHeld) {
  // The line is 3,145,728 braces, which is not JSON. A short line of that kind ends an
  // installation as invalid progress, so success here means the long line was dropped before it
  // could be parsed.
  worker.scenario()
      .stdout_bytes(std::string(3 * 1024 * 1024, '{') + "\n")
      .stdout_json({{"tool_id", "whisper-model-small"}, {"progress", 100}});
  arm();
  ASSERT_TRUE(install("whisper-model-small"));
  const auto events = progress_events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1]["progress"], 100);
}

TEST_F(GpuToolInstallTest, HowAWorkerEndsDecidesTheAnswer) {
  // The last three scripts sleep for 30 seconds after their bad line. If the host waited for the
  // worker to exit, the 15 second bound (before scaling) would be missed. The "message" row shows
  // that blanks, tabs and the carriage return around the worker's text are trimmed.
  const struct {
    const char* name;
    std::function<void(testing::FakeWorkerScenario&)> script;
    std::string expected;
  } cases[] = {
      {"exit 1, silent", [](auto& s) { s.final_exit_code(1); }, "Pemasangan tool GPU gagal."},
      {"exit 1, message", [](auto& s) { s.stderr_line("  \t Disk penuh. \r").final_exit_code(1); }, "Disk penuh."},
      {"log line", [](auto& s) { s.stdout_line("Downloading...").sleep_ms(30000); },
       "Progress pemasangan GPU tidak valid."},
      {"blank line", [](auto& s) { s.stdout_line("").sleep_ms(30000); }, "Progress pemasangan GPU tidak valid."},
      {"not UTF-8", [](auto& s) { s.stdout_bytes("\"\xff\"\n").sleep_ms(30000); },
       "stream did not contain valid UTF-8"},
  };
  for (const auto& c : cases) {
    // Each row begins with an empty scenario, so no step or exit code of the row before carries
    // over.
    worker.scenario() = {};
    c.script(worker.scenario());
    arm();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(install("nvidia-runtime").error(), c.expected) << c.name;
    // A worker that wrote something else than progress is ended, not waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - started, tarvoni::testing::scaled(15s)) << c.name;
    // A failed run must give up its claim and its registry entry; otherwise the next row would be
    // answered with "another installation is still running".
    EXPECT_FALSE(installing()) << c.name;
    EXPECT_TRUE(registry_empty()) << c.name;
  }
}

TEST_F(GpuToolInstallTest, CancelEndsTheWorkerAndWhatItStarted) {
  const fs::path child_pid = home.dir().path() / "child.pid";
  worker.scenario()
      .stdout_json({{"tool_id", "nvidia-runtime"}, {"progress", 10}})
      .spawn_child(child_pid)
      .sleep_ms(30000);
  arm();
  auto running = install_in_background("nvidia-runtime");
  // Both conditions are needed: the second event shows that the worker's line was relayed, and the
  // pid file shows that the child exists. Cancelling earlier could leave no child to check.
  ASSERT_TRUE(testing::eventually([&] { return progress_events().size() == 2 && fs::exists(child_pid); }));
  EXPECT_TRUE(installing());
  EXPECT_TRUE(registry_has("gpu-install:nvidia-runtime"));

  // Another installation and a removal are refused meanwhile.
  EXPECT_EQ(install("onnx-face-yunet").error(), "Pemasangan tool GPU lain masih berjalan.");
  EXPECT_EQ(remove_gpu_tool(app, *states.worker, *states.gpu_task, "onnx-face-yunet").error(),
            "Tunggu proses aktif selesai sebelum menghapus tool GPU.");

  // Cancelling answers with the identifier of the installation it stopped. Once that has ended,
  // the same call answers with an empty string and not with an error.
  EXPECT_EQ(cancel_gpu_tool(*states.gpu_task), "nvidia-runtime");
  ASSERT_EQ(running.wait_for(tarvoni::testing::scaled(20s)), std::future_status::ready);
  EXPECT_EQ(running.get().error(), "Pemasangan tool GPU dibatalkan.");
  EXPECT_EQ(cancel_gpu_tool(*states.gpu_task), "");
  const int child = std::stoi(testing::read_text(child_pid));
  // Polled, since the child's end may become visible a moment after the installation has returned.
  EXPECT_TRUE(testing::eventually([&] { return !testing::process_is_alive(child); }));
  EXPECT_FALSE(installing());
  EXPECT_TRUE(registry_empty());
}

// Racing installations: the test for a running one and the claim are one step, so exactly one
// starts a worker however the calls are scheduled.
TEST_F(GpuToolInstallTest, RacingInstallationsStartOneWorker) {
  // The winner has to be still running when the slowest racer asks. With a worker that ended at
  // once, a late racer could find the place free and succeed too.
  worker.scenario().sleep_ms(1500);
  arm();
  constexpr int kRacers = 8;
  // No thread passes the latch until all eight have arrived. This needs std::launch::async:
  // deferred tasks would run one by one inside get(), and the first would wait forever.
  std::latch start(kRacers);
  std::vector<std::future<Status>> racers;
  for (int i = 0; i < kRacers; ++i)
    racers.push_back(std::async(std::launch::async, [&] {
      start.arrive_and_wait();
      return install("topic-embedding-model-minilm");
    }));
  int succeeded = 0;
  int refused = 0;
  for (auto& racer : racers) {
    auto answer = racer.get();
    if (answer)
      ++succeeded;
    else if (answer.error() == "Pemasangan tool GPU lain masih berjalan.")
      ++refused;
    else
      ADD_FAILURE() << answer.error();
  }
  EXPECT_EQ(succeeded, 1);
  EXPECT_EQ(refused, kRacers - 1);
  // This worker prints no progress, so the single event is the winner's start event; a refused
  // racer must not send one.
  EXPECT_EQ(progress_events().size(), 1u) << "only one installation may prepare a worker";
  EXPECT_FALSE(installing());
}

TEST_F(GpuToolInstallTest, Removal) {
  // The same plain line would end an installation as invalid progress. A removal ignores it and
  // succeeds.
  worker.scenario().stdout_line("not read by the host");
  arm();
  ASSERT_TRUE(remove_gpu_tool(app, *states.worker, *states.gpu_task, "whisper-model-medium"));
  EXPECT_EQ(worker_args(), (std::vector<std::string>{"--remove-gpu-tool", "whisper-model-medium", "--diagnostics-path",
                                                     data_dir().string()}));
  worker.scenario() = {};
  worker.scenario().stderr_line("  Model sedang dipakai.  ").final_exit_code(3);
  arm();
  EXPECT_EQ(remove_gpu_tool(app, *states.worker, *states.gpu_task, "whisper-model-medium").error(),
            "Model sedang dipakai.");
  worker.scenario() = {};
  worker.scenario().final_exit_code(1);
  arm();
  // A removal that fails without a word on standard error passes on an empty message. It has no
  // fallback text, unlike an installation.
  EXPECT_EQ(remove_gpu_tool(app, *states.worker, *states.gpu_task, "whisper-model-medium").error(), "");
  EXPECT_TRUE(registry_empty());
}

TEST_F(GpuToolInstallTest, ARemovalThatHangsEndsAtItsTimeLimitWithWhatItStarted) {
  const fs::path child_pid = home.dir().path() / "child.pid";
  worker.scenario().spawn_child(child_pid).sleep_ms(60000);
  arm();
  // Three seconds against a worker that sleeps for sixty: the call can return within the bound
  // below only because the limit ended it.
  processing::OneShotLimitOverride limit(3s);
  const auto started = std::chrono::steady_clock::now();
  const auto removed = remove_gpu_tool(app, *states.worker, *states.gpu_task, "whisper-model-medium");
  EXPECT_FALSE(removed);
  EXPECT_LT(std::chrono::steady_clock::now() - started, tarvoni::testing::scaled(20s));
  // What the run had started by then goes with it (a very slow start may not have got that far).
  if (fs::exists(child_pid)) {
    const int child = std::stoi(testing::read_text(child_pid));
    EXPECT_TRUE(testing::eventually([&] { return !testing::process_is_alive(child); }));
  }
}

}  // namespace
}  // namespace tarvoni::tools::test
