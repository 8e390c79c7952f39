// Every command of tools and diagnostics called by name through the program's dispatcher, with
// the fake worker, fake nvidia-smi, Chrome, gio and ffmpeg, and a fake CapCut installation.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "commands/dispatcher.hpp"
#include "commands/dispatch_helpers.hpp"
#include "tools/capcut_export.hpp"
#include "tools_fixture.hpp"

namespace tarvoni::tools::test {
namespace {

using namespace std::chrono_literals;
using testing::call;

// Commands are called by name with JSON arguments, so each test covers the decoding of the
// arguments, the command itself and the text sent back. The fake programs and the armed worker
// stand behind them, and what they recorded shows which calls got that far.
class ToolsCommandsTest : public ToolsTest {
 protected:
  // Folds success and failure into one string so that a single comparison covers both. A success
  // is JSON text: a command with nothing to return gives null, and an empty string gives two
  // quotation marks.
  std::string answer(const std::string& name, Json args = Json::object()) {
    auto reply = call(dispatcher, name, std::move(args));
    return reply ? *reply : "error: " + reply.error().message();
  }
};

TEST_F(ToolsCommandsTest, AllFifteenRows) {
  const auto table = commands::default_command_table();
  // Keys are compared as lists, so their order counts too. The form decides how a command is run:
  // synchronous ones run one after another, and the commands seen starting the worker in the tests
  // below are all asynchronous.
  const struct {
    const char* name;
    commands::Form form;
    std::vector<std::string> keys;
  } rows[] = {
      {"get_gpu_metrics", commands::Form::Asynchronous, {}},
      {"get_cpu_load", commands::Form::Synchronous, {}},
      {"get_gpu_tools", commands::Form::Asynchronous, {}},
      {"get_system_diagnostics", commands::Form::Asynchronous, {}},
      {"run_gpu_benchmark", commands::Form::Asynchronous, {}},
      {"install_gpu_tool", commands::Form::Asynchronous, {"toolId", "force"}},
      {"cancel_gpu_tool", commands::Form::Synchronous, {}},
      {"remove_gpu_tool", commands::Form::Asynchronous, {"toolId"}},
      {"test_narration", commands::Form::Asynchronous, {"engine", "voice", "language"}},
      {"check_dependencies", commands::Form::Synchronous, {}},
      {"get_youtube_session_status", commands::Form::Synchronous, {}},
      {"begin_youtube_session_login", commands::Form::Synchronous, {}},
      {"prepare_browser_extension", commands::Form::Synchronous, {}},
      {"has_capcut_draft_folder", commands::Form::Synchronous, {}},
      {"open_clip_in_capcut", commands::Form::Asynchronous, {"metadataPath", "clipIndex", "renderOutputDir"}},
  };
  for (const auto& row : rows) {
    const auto* def = table.find(row.name);
    // An ASSERT, because the two lines after it read through the pointer.
    ASSERT_NE(def, nullptr) << row.name;
    EXPECT_EQ(def->form, row.form) << row.name;
    EXPECT_EQ(def->keys, row.keys) << row.name;
  }
}

TEST_F(ToolsCommandsTest, GpuMetricsFromNvidiaSmi) {
  // Must come before the first call, or a real nvidia-smi on the machine could answer in place of
  // the fake one.
  only_fake_programs();
  // No nvidia-smi, as on this machine: the panel learns there is no GPU.
  EXPECT_EQ(answer("get_gpu_metrics"), "error: GPU metrics unavailable: No such file or directory (os error 2)");

  programs.add("nvidia-smi", {.stdout_text = "0, RTX A, 8192, 4096, 12, 0, 50, 20.5, 550.1\n"
                                             "1, RTX B, 8192, 8000, 0, 0, 31, N/A, 550.1\n"});
  // The command declares no keys, so an argument it does not know is ignored and not refused.
  const std::string metrics = answer("get_gpu_metrics", {{"ignored", 1}});
  const Json parsed = Json::parse(metrics);
  EXPECT_EQ(parsed["gpu"]["name"], "RTX A");
  EXPECT_EQ(parsed["gpus"][1]["index"], 1);
  EXPECT_EQ(parsed["gpus"][1]["power_w"], 0.0);
  // The order of the queried names is the order in which the parser reads its nine fields, so the
  // two must change together. Without "nounits" a memory figure would carry its unit, and a
  // whole-number field with trailing text reads as 0.
  EXPECT_EQ(programs.calls("nvidia-smi")[0],
            (std::vector<std::string>{"--query-gpu=index,name,memory.total,memory.free,utilization.gpu,"
                                      "utilization.encoder,temperature.gpu,power.draw,driver_version",
                                      "--format=csv,noheader,nounits"}));

  // With a failing exit code the trimmed text from standard error becomes the message. In the case
  // after it the program ends normally but prints no usable record, so the message is the
  // parser's.
  programs.add("nvidia-smi",
               {.stderr_text = "  NVIDIA-SMI has failed because it couldn't communicate.\n", .exit_code = 9});
  EXPECT_EQ(answer("get_gpu_metrics"), "error: NVIDIA-SMI has failed because it couldn't communicate.");
  programs.add("nvidia-smi", {.stdout_text = "No devices were found\n"});
  EXPECT_EQ(answer("get_gpu_metrics"), "error: GPU metrics returned no devices.");
}

TEST_F(ToolsCommandsTest, CpuLoad) {
  const Json first = Json::parse(answer("get_cpu_load"));
  ASSERT_TRUE(first.is_object());
  EXPECT_EQ(first.size(), 1u);
  const double cpu = first["cpu"].get<double>();
  // The figure depends on the machine, so only its range can be checked.
  EXPECT_GE(cpu, 0.0);
  EXPECT_LE(cpu, 100.0);
}

TEST_F(ToolsCommandsTest, ReportsAndBenchmarkIgnoreSentArguments) {
  // One armed result serves all three commands. The text sent as "force" would be refused by a
  // command that declares that key as a boolean; these declare none.
  arm_result({{"all_ready", false}});
  for (const char* name : {"get_gpu_tools", "get_system_diagnostics", "run_gpu_benchmark"})
    EXPECT_EQ(answer(name, {{"force", "anything"}}), R"({"all_ready":false})") << name;
  EXPECT_TRUE(registry_empty());
}

TEST_F(ToolsCommandsTest, GpuToolRows) {
  arm();
  // Arguments are decoded before the command runs, so a wrong type or a missing key is reported
  // with the key and the command's name, and no worker is started.
  EXPECT_EQ(
      answer("install_gpu_tool", {{"toolId", "nvidia-runtime"}, {"force", "yes"}}),
      "error: invalid args `force` for command `install_gpu_tool`: invalid type: string \"yes\", expected a boolean");
  EXPECT_EQ(
      answer("install_gpu_tool", {{"force", true}}),
      "error: invalid args `toolId` for command `install_gpu_tool`: command install_gpu_tool missing required key "
      "toolId");
  EXPECT_FALSE(worker_ran());
  // A null "force" is accepted and counts as false: the installation succeeds and its command line
  // has no --force.
  EXPECT_EQ(answer("install_gpu_tool", {{"toolId", "nvidia-runtime"}, {"force", nullptr}}), "null");
  EXPECT_EQ(std::ranges::count(worker_args(), "--force"), 0);
  EXPECT_EQ(answer("install_gpu_tool", {{"toolId", "NVIDIA-RUNTIME"}}), "error: Tool GPU tidak dikenal.");
  EXPECT_EQ(answer("cancel_gpu_tool"), R"("")");

  worker.scenario().stdout_json({{"progress", 1}}).sleep_ms(30000);
  arm();
  auto running = std::async(std::launch::async, [&] {
    return answer("install_gpu_tool", {{"toolId", "onnx-face-yunet"}});
  });
  // The snapshot still holds the start event of the first installation. Three events therefore
  // mean that this run has sent its own start event and relayed the worker's line, so there is
  // something to cancel.
  ASSERT_TRUE(testing::eventually([&] { return app.events_snapshot().size() >= 3; }));
  EXPECT_EQ(answer("cancel_gpu_tool"), R"("onnx-face-yunet")");
  EXPECT_EQ(running.get(), "error: Pemasangan tool GPU dibatalkan.");

  hold_clip_job();
  EXPECT_EQ(answer("remove_gpu_tool", {{"toolId", "onnx-face-yunet"}}),
            "error: Tunggu proses aktif selesai sebelum menghapus tool GPU.");
  drop_clip_job();
  // Without the reset the removal would get the script of the cancelled installation and sleep for
  // thirty seconds.
  worker.scenario() = {};
  arm();
  EXPECT_EQ(answer("remove_gpu_tool", {{"toolId", "onnx-face-yunet"}}), "null");
}

// Removing a tool runs the worker for up to its time limit: the synchronous commands, which run
// one after another, do not wait behind it.
TEST_F(ToolsCommandsTest, SynchronousCommandsDoNotWaitBehindARemoval) {
  // The worker sleeps long enough for the removal to be still running when the CPU load is asked
  // for, and the time is stretched on slow machines.
  worker.scenario().sleep_ms(static_cast<int>(tarvoni::testing::scaled(3000ms).count()));
  arm();
  auto removing = std::async(std::launch::async, [&] {
    return answer("remove_gpu_tool", {{"toolId", "onnx-face-yunet"}});
  });
  // Waiting for the worker makes sure that the removal is under way, so the synchronous command
  // really meets it.
  ASSERT_TRUE(testing::eventually([&] { return worker_ran(); }));
  const std::string load = answer("get_cpu_load");
  EXPECT_TRUE(load.starts_with(R"({"cpu":)")) << load;
  // A wait of zero only looks at the state. It has to follow the CPU answer: a removal still
  // unfinished at that point proves that the answer did not wait for it.
  EXPECT_EQ(removing.wait_for(0s), std::future_status::timeout) << "the synchronous command waited for the removal";
  EXPECT_EQ(removing.get(), "null");
}

TEST_F(ToolsCommandsTest, NarrationIsCheckedBeforeAnyWorker) {
  arm_result({{"success", false}, {"message", "tidak ada layanan"}});
  // "Male" is a valid string, so it passes the decoding and is refused by the check of the
  // choices. The missing language below is already refused by the decoding. Neither may start the
  // worker.
  EXPECT_EQ(answer("test_narration", {{"engine", "edge"}, {"voice", "Male"}, {"language", "id"}}),
            "error: Pilihan uji suara tidak valid.");
  EXPECT_EQ(answer("test_narration", {{"engine", "edge"}, {"voice", "male"}}),
            "error: invalid args `language` for command `test_narration`: command test_narration missing required key "
            "language");
  EXPECT_FALSE(worker_ran());
  // The worker's refusal arrives as a normal answer without the "error: " prefix, because only a
  // missing or non-boolean success makes the output invalid.
  EXPECT_EQ(answer("test_narration", {{"engine", "edge"}, {"voice", "male"}, {"language", "id"}}),
            R"({"message":"tidak ada layanan","success":false})");
}

TEST_F(ToolsCommandsTest, DependencyCheck) {
  only_fake_programs();
  // Only ffmpeg is added, so true for it beside false for ffprobe shows that each program is
  // looked up by itself. The answer is compared as text, which pins the order of its keys as well.
  programs.add("ffmpeg");
  EXPECT_EQ(answer("check_dependencies"),
            R"({"worker":true,"ffmpeg":true,"ffprobe":false,"speech_model":false,"writable_directories":true,)"
            R"("development_mode":false})");
}

TEST_F(ToolsCommandsTest, ChromeSessionRows) {
  only_fake_programs();
  EXPECT_EQ(answer("begin_youtube_session_login"), "error: Chrome tidak ditemukan. Instal Chrome lalu coba lagi.");
  // A program named chromium is enough to count as an available browser. Being available says
  // nothing about a session, so "connected" stays false.
  programs.add("chromium");
  const Json status = Json::parse(answer("get_youtube_session_status"));
  EXPECT_EQ(status["browser_available"], true);
  EXPECT_EQ(status["connected"], false);

  EXPECT_EQ(answer("prepare_browser_extension"), "error: Resource ekstensi browser tidak ditemukan.");
  for (const char* name : {"manifest.json", "lib.js", "content.js", "content.css", "README.md", "icon-16.png",
                           "icon-32.png", "icon-48.png", "icon-128.png"})
    testing::write_text(app.resources / "browser-extension" / "chrome" / name, name);
  programs.add("gio");
  // The answer names this folder under the data directory and not the resource folder the files
  // were written to. The opener and the browser are later given the same path.
  const fs::path installed = data_dir() / "browser-extension" / "chrome";
  EXPECT_EQ(answer("prepare_browser_extension"), Json(installed.string()).dump());
  // The folder is opened in the background: the answer does not wait for the opener.
  ASSERT_TRUE(testing::eventually([&] { return !programs.calls("gio").empty(); }));
  EXPECT_EQ(programs.calls("gio"), (std::vector<std::vector<std::string>>{{"open", installed.string()}}));

  // The login comes after the extension has been prepared, because the browser is started with the
  // installed folder as the extension to load.
  EXPECT_EQ(Json::parse(answer("begin_youtube_session_login"))["browser"], "Chrome khusus Tarvoni");
  // The browser runs as a separate process, so its recorded call is awaited before its arguments
  // are read.
  ASSERT_TRUE(testing::eventually([&] { return programs.calls("chromium").size() == 1; }));
  EXPECT_EQ(programs.calls("chromium")[0][3], "--load-extension=" + installed.string());
}

TEST_F(ToolsCommandsTest, CapCutExport) {
  // Both values are numbers, yet they fail differently: -1 has the right type but is out of range,
  // while 1.5 has the wrong type. The metadata path need not exist, since decoding fails first.
  EXPECT_EQ(
      answer("open_clip_in_capcut", {{"metadataPath", "/x/metadata.json"}, {"clipIndex", -1}}),
      "error: invalid args `clipIndex` for command `open_clip_in_capcut`: invalid value: integer `-1`, expected u64");
  EXPECT_EQ(answer("open_clip_in_capcut", {{"metadataPath", "/x/metadata.json"}, {"clipIndex", 1.5}}),
            "error: invalid args `clipIndex` for command `open_clip_in_capcut`: invalid type: floating point `1.5`, "
            "expected u64");

  const fs::path render = home.dir().make_dir("renders");
  // The metadata lies in a job folder inside the render folder. That position matters, because the
  // export accepts only metadata found within the render folder in use.
  const fs::path metadata = render / "Job" / "metadata.json";
  testing::write_text(metadata, R"({"title":"Podcast Lucu"})");
  const fs::path drafts = home.local_app_data() / "CapCut" / "User Data" / "Projects" / "com.lveditor.draft";
  EXPECT_EQ(answer("has_capcut_draft_folder"), "false");
  EXPECT_EQ(answer("open_clip_in_capcut",
                   {{"metadataPath", metadata.string()}, {"clipIndex", 3}, {"renderOutputDir", render.string()}}),
            "error: " + std::string(kCapCutDraftRootMissing));
  // Creating the folder is all that changes between the two rounds: the check turns from false to
  // true, and the same export that was refused now reaches the worker.
  fs::create_directories(drafts);
  EXPECT_EQ(answer("has_capcut_draft_folder"), "true");
  arm_result({{"success", true}});
  EXPECT_EQ(answer("open_clip_in_capcut",
                   {{"metadataPath", metadata.string()}, {"clipIndex", 3}, {"renderOutputDir", render.string()}}),
            R"({"success":true})");
  // The draft is named after the title in the metadata, followed by the clip index padded to two
  // digits, so index 3 gives "03". The worker receives the full path as its last argument.
  EXPECT_EQ(worker_args().back(), (drafts / "Tarvoni Podcast Lucu 03").string());
  // The default render folder (the output root) does not hold this result.
  EXPECT_EQ(answer("open_clip_in_capcut", {{"metadataPath", metadata.string()}, {"clipIndex", 3}}),
            "error: Metadata clip berada di luar folder hasil Tarvoni.");
}

}  // namespace
}  // namespace tarvoni::tools::test
