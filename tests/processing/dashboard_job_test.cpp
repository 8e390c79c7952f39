/*
 * Runs dashboard jobs from start to end against a scripted worker process and checks what the host
 * does around it: the command line and environment it builds, the events it forwards, and the
 * budget slot and registry label it takes and gives back. A test arms the worker first, calls
 * start, and then waits until the job is cleared before it reads the worker's record or the
 * events. The refusal tests look at the same budget and registry a running job uses, so a slot
 * that was not returned shows up there. The last tests follow a stored AI configuration to the
 * worker's standard input.
 */
#include <signal.h>

#include <algorithm>
#include <regex>

#include "app/ai_config.hpp"
#include "app/job_sources.hpp"
#include "app/secure_storage.hpp"
#include "dashboard_job_fixture.hpp"
#include "processing/dashboard_job.hpp"

namespace tarvoni::processing::test {
namespace {

// fs::canonical resolves symlinks and throws when the path does not exist, so a folder can be
// passed here only after the job has created it.
std::string canonical_text(const fs::path& path) { return fs::canonical(path).string(); }

// The value after `flag` in the argv, or nothing.
std::optional<std::string> flag_value(const std::vector<std::string>& argv, std::string_view flag) {
  // Takes the first match. A flag that is the last argument has no value and gives nothing;
  // testing for end() first keeps found + 1 from stepping past the end.
  auto found = std::ranges::find(argv, flag);
  if (found == argv.end() || found + 1 == argv.end()) return std::nullopt;
  return *(found + 1);
}

TEST_F(DashboardJobTest, TheRoadOfOneRequest) {
  // The names listed here must match the keys of expected_env below, because the two maps are
  // compared whole. The first JSON line has its keys out of order on purpose, to show the
  // re-encoding.
  worker.scenario()
      .record_environment({"ZEDODAVIVIR_DEVICE", "ZEDODAVIVIR_VIDEO_ENCODER", "ZEDODAVIVIR_VISION_BACKEND",
                           "ZEDODAVIVIR_MODEL", "ZEDODAVIVIR_GPU_PRESET", "ZEDODAVIVIR_GPU_INDEX",
                           "ZEDODAVIVIR_FONTS_DIR", "ZEDODAVIVIR_GPU_RUNTIME_DIR"})
      .stdout_line(R"({"type":"job_progress","stage":"downloading","progress":10,"b":[1,{"z":0,"a":1}]})")
      .stdout_line("a plain line")
      .stderr_line("diagnostics")
      .stdout_json({{"type", "job_completed"}, {"message", "done"}})
      .final_exit_code(0);
  ASSERT_TRUE(worker.write_scenario());

  // source_preloaded is sent as false to show that a job from an address turns it to true.
  // whisper_model has to come out again as the worker's model variable.
  auto job_id = start("https://example.com/watch?v=1",
                      Json{{"clip_count", 3}, {"source_preloaded", false}, {"whisper_model", "small"}});
  ASSERT_TRUE(job_id) << job_id.error();
  // regex_match covers the whole text, so the id is the prefix and exactly 32 lower-case hex
  // digits, with nothing after them.
  EXPECT_TRUE(std::regex_match(*job_id, std::regex("job_[0-9a-f]{32}")));
  EXPECT_EQ(budget().dashboard, 1u);
  EXPECT_EQ(processing_busy(*states.processing), true);
  // The worker and its readers run beside the test; the record and the events are read only after
  // the job has ended.
  wait_until_cleared();

  // The worker's command line and environment.
  auto record = worker.record();
  ASSERT_TRUE(record) << record.error();
  const fs::path app_data = home.local_app_data() / "com.obrelu.zedodavivir";
  const std::string render_dir = canonical_text(home.videos() / "Zedodavivir");
  const std::string download_dir = canonical_text(home.videos() / "Zedodavivir" / "Downloads");
  // Guards the begin() + 1 below, which drops the program's own path from the list.
  ASSERT_GE(record->argv.size(), 2u);
  const std::vector<std::string> args(record->argv.begin() + 1, record->argv.end());
  // The options text is lifted from the command line and put back into the expected list. The
  // comparison then fixes the order and number of all arguments, while the content of the options
  // is checked separately below.
  const std::string options_text = flag_value(args, "--options-json").value_or("");
  EXPECT_EQ(args, (std::vector<std::string>{"--url",
                                            "https://example.com/watch?v=1",
                                            "--job-id",
                                            *job_id,
                                            "--output-dir",
                                            render_dir,
                                            "--temp-dir",
                                            (app_data / "cache" / "default").string(),
                                            "--model-dir",
                                            (app_data / "models").string(),
                                            "--ffmpeg",
                                            "ffmpeg",
                                            "--ffprobe",
                                            "ffprobe",
                                            "--clip-count",
                                            "3",
                                            "--clip-duration",
                                            "60",
                                            "--options-json",
                                            options_text,
                                            "--download-output-dir",
                                            download_dir}));
  // Parsing throws on text that is not JSON, so a missing flag, read above as empty text, fails
  // the test here.
  const Json options = Json::parse(options_text);
  EXPECT_EQ(options["source_preloaded"], true);
  EXPECT_EQ(options["clip_count"], 3);
  EXPECT_EQ(options_text, to_compact_json(options));  // compact, keys sorted
  EXPECT_TRUE(fs::is_directory(app_data / "cache" / "default"));
  EXPECT_TRUE(fs::is_directory(app_data / "models"));
  // A recorded value is optional, so a variable the host failed to set would differ from the text
  // expected here. The model is "small" from the request's whisper_model; the request has no
  // device, encoder or GPU options, so those variables show defaults.
  const std::map<std::string, std::optional<std::string>> expected_env = {
      {"ZEDODAVIVIR_DEVICE", "auto"},
      {"ZEDODAVIVIR_VIDEO_ENCODER", "auto"},
      {"ZEDODAVIVIR_VISION_BACKEND", "auto"},
      {"ZEDODAVIVIR_MODEL", "small"},
      {"ZEDODAVIVIR_GPU_PRESET", "balanced"},
      {"ZEDODAVIVIR_GPU_INDEX", "0"},
      {"ZEDODAVIVIR_FONTS_DIR", (app.resources / "fonts").string()},
      {"ZEDODAVIVIR_GPU_RUNTIME_DIR", (app_data / "gpu" / "runtime").string()}};
  EXPECT_EQ(record->environment, expected_env);
  EXPECT_TRUE(record->stdin_lines.empty());  // no AI configuration stored

  // Events: the JSON lines as "worker-event" (re-encoded, keys sorted), other lines as "worker-log",
  // and no event of the host's own since the worker ended with a final event.
  const auto events = payloads("worker-event");
  // Must hold before events[0] and events[1] are read.
  ASSERT_EQ(events.size(), 2u);
  // Sorting reaches nested objects, so {"z":0,"a":1} comes out as {"a":1,"z":0}, while the array
  // keeps its order with 1 in front.
  EXPECT_EQ(events[0].dump(), R"({"b":[1,{"a":1,"z":0}],"progress":10,"stage":"downloading","type":"job_progress"})");
  EXPECT_EQ(events[1], (Json{{"message", "done"}, {"type", "job_completed"}}));
  auto logs = payloads("worker-log");
  // One line came over standard output and the other over standard error. Their order of arrival
  // is not fixed, so they are sorted before the comparison.
  std::ranges::sort(logs);
  EXPECT_EQ(logs, (std::vector<Json>{"a plain line", "diagnostics"}));
  for (const auto& event : app.events_snapshot()) EXPECT_EQ(event.label, "");

  // The slot is back, the label gone, and the folders are allowed for the interface.
  EXPECT_EQ(budget().dashboard, 0u);
  EXPECT_TRUE(registry_empty());
  EXPECT_NE(std::ranges::find(app.allowed, fs::path(render_dir)), app.allowed.end());

  // A new job is accepted at once.
  auto next = start("https://example.com/2");
  ASSERT_TRUE(next) << next.error();
  EXPECT_NE(*next, *job_id);
  // The second job runs the same scenario again, as the file on disk is still there.
  wait_until_cleared();
}

TEST_F(DashboardJobTest, OnlyOneJobAtATime) {
  // This worker stays alive for as long as its standard input is open, so the first job still
  // holds its place when the second is asked for. TearDown ends it.
  worker.scenario().read_stdin_to_end();
  ASSERT_TRUE(worker.write_scenario());
  auto first = start("https://example.com/1");
  ASSERT_TRUE(first) << first.error();
  auto second = start("https://example.com/2");
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "A job is already running.");
  EXPECT_EQ(second.error().code(), ErrorCode::already_running);
  // With a free slot left in the budget, the refusal comes from the stored job and not from the
  // limit. The count staying at 1 also shows that the refused request kept no slot.
  EXPECT_EQ(budget().dashboard, 1u);  // room for two, one taken
  // The registry counts by label, and the label is made from the job id. Comparing the whole map
  // shows that the refused job left no entry.
  EXPECT_EQ(*(*states.processing->registry->lock()), (ProcessingRegistry{{worker_label(*first), 1}}));
}

TEST_F(DashboardJobTest, RefusedWhenTheBudgetIsFull) {
  // Two slots of another kind are enough to refuse a dashboard job although none is running, so
  // the kinds draw on one shared limit.
  auto a = app::acquire_processing_slot(states.budget, app::SlotKind::MultiStream, "hook-queue");
  auto b = app::acquire_processing_slot(states.budget, app::SlotKind::MultiStream, "hook-queue");
  ASSERT_TRUE(a && b);
  // Armed although no worker should run: one started by mistake would leave a record file, which
  // the check below would find.
  ASSERT_TRUE(worker.write_scenario());
  auto refused = start("https://example.com/1");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Kapasitas proses penuh")) << refused.error();
  EXPECT_FALSE(fs::exists(worker.record_file()));  // no worker started
  EXPECT_TRUE(registry_empty());
}

TEST_F(DashboardJobTest, RefusesAddressesThatAreNotHttp) {
  ASSERT_TRUE(worker.write_scenario());
  // Covers other schemes, a missing scheme, a scheme without a host, and empty or blank text. All
  // of them get the same message, and none may take a slot or start a worker.
  for (const std::string url :
       {"ftp://example.com/v.mp4", "example.com/v", "file:///tmp/a.mp4", "http://", "", "javascript:alert(1)", "  "}) {
    SCOPED_TRACE(url);
    auto refused = start(url);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Invalid or unsupported video URL.");
  }
  EXPECT_FALSE(fs::exists(worker.record_file()));
  EXPECT_EQ(budget().dashboard, 0u);
}

// Checks that a launch refused over its options leaves no worker, slot or label behind. The cases
// share one budget, so a slot kept by one case would still be counted in the next.
TEST_F(DashboardJobTest, OptionAndComputeFailuresStartNothing) {
  ASSERT_TRUE(worker.write_scenario());
  struct Case {
    Json options;
    std::string message;
  };
  // 21 is the first clip count above the limit of 20. The other two cases are a resume key with a
  // space in it and an encoder name that is not accepted.
  const std::vector<Case> cases = {
      {Json{{"clip_count", 21}}, "Clip count must be between 1 and 20."},
      {Json{{"resume_key", "a b"}}, "Resume key tidak valid."},
      {Json{{"video_encoder", "x264"}}, "Encoder video tidak valid."},
  };
  for (const auto& c : cases) {
    auto refused = start("https://example.com/1", c.options);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), c.message);
    EXPECT_EQ(budget().dashboard, 0u);  // the slot went back
  }
  EXPECT_FALSE(fs::exists(worker.record_file()));
  EXPECT_TRUE(registry_empty());
}

// Whatever way the worker ends, the host must add one job_failed event of its own if no final
// event came, and name the exit code or signal in its message.
TEST_F(DashboardJobTest, AWorkerThatStopsWithoutAFinalEvent) {
  struct Case {
    std::string name;
    Script script;
    std::string status;
  };
  const std::vector<Case> cases = {
      {"exit code",
       [](auto& s) {
         s.stdout_json({{"type", "job_progress"}}).exit_with(1);
       },
       "exit code: 1"},
      {"exit code 2 after its output closed", [](auto& s) { s.close_stdout(true).exit_with(2); }, "exit code: 2"},
      {"killed", [](auto& s) { s.stdout_line("working").die_by_signal(SIGKILL); }, "signal: 9"},
      {"a final type in other letter case",
       [](auto& s) {
         // Type names are compared by exact case. This line is not taken as final, so even a clean
         // exit with code 0 is reported as a failure.
         s.stdout_json({{"type", "Job_Completed"}});
       },
       "exit code: 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The app is shared by all cases. Without clearing, the second case would find two job_failed
    // events and the comparison with a list of one would fail.
    app.events.clear();
    // A fatal assertion inside arm_script leaves only that helper; this wrapper stops the test as
    // well, before a job starts with the wrong script.
    ASSERT_NO_FATAL_FAILURE(arm_script(c.script));
    auto job_id = start("https://example.com/1");
    ASSERT_TRUE(job_id) << job_id.error();
    wait_until_cleared();
    // Comparing with a list of one checks the content and also that the failure was reported once
    // and for this job's id.
    EXPECT_EQ(worker_events_of_type("job_failed"),
              (std::vector<Json>{{{"code", "failed"},
                                  {"job_id", *job_id},
                                  {"message", "Processing worker stopped before completion (" + c.status + ")."},
                                  {"stage", "failed"},
                                  {"type", "job_failed"}}}));
    EXPECT_EQ(budget().dashboard, 0u);
    EXPECT_TRUE(registry_empty());
  }
}

TEST_F(DashboardJobTest, TheWorkersChildDiesWithTheJob) {
  const fs::path pid_file = home.dir().path() / "child.pid";
  // The worker exits while the child it started is still running, so the child's end has to come
  // from the host's clean-up and not from the worker.
  worker.scenario().spawn_child(pid_file).exit_with(3);
  ASSERT_TRUE(worker.write_scenario());
  ASSERT_TRUE(start("https://example.com/1"));
  wait_until_cleared();
  ASSERT_TRUE(testing::eventually([&] { return fs::exists(pid_file); }));
  // An unreadable file gives 0, which the next line rejects before that number is used as a
  // process id.
  const int child = std::stoi(testing::read_text_file(pid_file).value_or("0"));
  ASSERT_GT(child, 0);
  // The child may outlive the cleared job by a moment, so its end is polled for up to 5 seconds.
  EXPECT_TRUE(testing::eventually([&] { return !testing::process_is_alive(child); }, 5s));
  EXPECT_EQ(worker_events_of_type("job_failed").size(), 1u);
}

// However the threads are scheduled, a worker that printed its final event and exited is never
// reported as failed: the monitor lets the output reader drain the pipe first.
TEST_F(DashboardJobTest, AFinalEventJustBeforeExitIsNeverLost) {
  // Output enough to still fill the pipe when the worker exits, then the final line, then exit.
  const fs::path quick = home.dir().write_file("quick-worker",
                                               "#!/bin/sh\n"
                                               "i=0\n"
                                               "while [ $i -lt 300 ]; do\n"
                                               "  echo '{\"type\":\"job_progress\",\"pad\":\"" +
                                                   std::string(150, 'p') +
                                                   "\"}'\n"
                                                   "  i=$((i+1))\n"
                                                   "done\n"
                                                   "echo '{\"type\":\"job_completed\",\"message\":\"ok\"}'\n"
                                                   "exit 0\n");
  // The script is run as a program, so its owner needs the execute permission.
  fs::permissions(quick, fs::perms::owner_all);
  // Takes the place of the scripted worker, which is why this test writes no scenario.
  install_tool("worker", quick);
  // Ten times as often as the fixture's 10ms, so the monitor is likely to notice the exit while
  // output is still unread. Set before the first job starts.
  states.worker->timing.monitor_period = 1ms;
  // The outcome depends on how threads are scheduled, so one run proves little. Each run prints
  // 300 lines of 183 bytes, about 55,000 in all; a Linux pipe holds 65,536 by default, so the
  // script can exit with much of it unread.
  constexpr int kRuns = 200;
  for (int run = 0; run < kRuns; ++run) {
    auto job_id = start("https://example.com/1");
    ASSERT_TRUE(job_id) << job_id.error();
    wait_until_cleared();
    // A cleared job does not mean that its threads have ended. Waiting for them keeps late events
    // out of the counts below and out of the next run.
    ASSERT_TRUE(states.worker->threads->wait_idle(5s));
    ASSERT_TRUE(worker_events_of_type("job_failed").empty()) << "run " << run;
    ASSERT_EQ(worker_events_of_type("job_completed").size(), 1u) << "run " << run;
    app.events.clear();  // the run's threads have all ended
  }
  EXPECT_EQ(budget().dashboard, 0u);
}

TEST_F(DashboardJobTest, LocalJobs) {
  ASSERT_TRUE(worker.write_scenario());
  // The last extension decides: a text file named .mp4 is accepted by the host, while notes.txt
  // below is refused.
  const fs::path target = home.dir().write_file("media/clip.txt.mp4", "text, but named like a video");
  const fs::path link = home.dir().path() / "link.mp4";
  fs::create_symlink(target, link);
  const std::string chosen_download = (home.dir().path() / "never-made").string();
  // The job is given a link and a download folder. The link must be resolved to its target, and
  // the folder neither created nor passed on, since a local job downloads nothing.
  auto job_id = start_local_job_command(context(), link.string(), Json{{"source_preloaded", false}}, chosen_download,
                                        std::nullopt);
  ASSERT_TRUE(job_id) << job_id.error();
  wait_until_cleared();
  auto record = worker.record();
  ASSERT_TRUE(record);
  EXPECT_EQ(flag_value(record->argv, "--input-path"), canonical_text(target));
  EXPECT_EQ(std::ranges::count(record->argv, "--download-output-dir"), 0);
  EXPECT_EQ(std::ranges::count(record->argv, "--url"), 0);
  EXPECT_FALSE(fs::exists(chosen_download));
  // Stays false here, whereas a job from an address turns the same option to true.
  EXPECT_EQ(Json::parse(flag_value(record->argv, "--options-json").value())["source_preloaded"], false);
  // Its clips' editor may open the source again after a restart.
  EXPECT_TRUE(app::is_job_source(fs::canonical(target)));
  // Sources are remembered by their resolved path, so the link the user chose is not itself a
  // known source.
  EXPECT_FALSE(app::is_job_source(link));

  struct Case {
    std::string path;
    std::string message;
  };
  const fs::path text = home.dir().write_file("notes.txt", "x");
  // A path that does not exist, or an empty one, is "unavailable". One that exists but is not a
  // usable video is "unsupported", and that includes a directory whose name ends in .mp4.
  for (const auto& c :
       std::vector<Case>{{(home.dir().path() / "missing.mp4").string(), "Local video file is unavailable."},
                         {"", "Local video file is unavailable."},
                         {text.string(), "Unsupported local video file."},
                         {home.dir().make_dir("dir.mp4").string(), "Unsupported local video file."}}) {
    auto refused = start_local_job_command(context(), c.path, Json::object(), std::nullopt, std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), c.message);
  }
}

TEST_F(DashboardJobTest, BrokenWorkerStateRefusesTheLaunch) {
  ASSERT_TRUE(worker.write_scenario());
  // Set before the launch, which must then fail with a message and keep no budget slot.
  states.worker->job.mark_broken();
  auto refused = start("https://example.com/1");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Worker state unavailable.");
  EXPECT_EQ(budget().dashboard, 0u);
}

// The registry is found broken only after the worker has started, so start has to undo its earlier
// steps: end the worker, clear the stored job and return the slot.
TEST_F(DashboardJobTest, ABrokenRegistryEndsTheStartedWorker) {
  // The worker would go on waiting for input, so the threads can become idle below only if the
  // host ends it.
  worker.scenario().read_stdin_to_end();
  ASSERT_TRUE(worker.write_scenario());
  states.processing->registry->mark_broken();
  auto refused = start("https://example.com/1");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Processing registry unavailable.");
  EXPECT_EQ(budget().dashboard, 0u);
  EXPECT_FALSE(job_stored());
  // The readers end only once every holder of the worker's output is gone.
  EXPECT_TRUE(states.worker->threads->wait_idle(5s));
}

// The AI configuration reaches the worker as one line on its standard input, and only there.
class AiConfigurationTest : public DashboardJobTest {
 protected:
  // Distinctive enough not to turn up by chance: finding it in an argument, a variable or an event
  // means the key itself got there.
  static constexpr const char* kSecret = "sk-test-0123456789-secret";
};

TEST_F(AiConfigurationTest, SentOnStandardInputWhenStoredAndValid) {
  // The address is saved with a trailing slash and must reach the worker without it. The two
  // switches are audio, on, and text with timestamp, off.
  ASSERT_TRUE(app::save_ai_configuration(app, "https://ai.example.com/v1/", std::string_view(kSecret), true, false));
  // Records all variables, not a chosen list, because the key could turn up under any name. The
  // worker waits for one line, so the configuration is read before the job completes.
  worker.scenario()
      .record_all_environment()
      .wait_line()
      .stderr_line("worker chatter")
      .stdout_json({{"type", "job_completed"}});
  ASSERT_TRUE(worker.write_scenario());
  ASSERT_TRUE(start("https://example.com/1"));
  wait_until_cleared();
  auto record = worker.record();
  ASSERT_TRUE(record);
  ASSERT_GE(record->argv.size(), 2u);
  EXPECT_EQ(record->argv[1], "--ai-config-stdin");
  ASSERT_EQ(record->stdin_lines.size(), 1u);
  EXPECT_EQ(record->stdin_lines[0],
            std::string(R"({"api_key":")") + kSecret +
                R"(","audio":true,"base_url":"https://ai.example.com/v1","text_with_timestamp":false})");
  for (const auto& arg : record->argv) EXPECT_EQ(arg.find(kSecret), std::string::npos) << arg;
  for (const auto& [name, value] : record->environment)
    EXPECT_EQ(value.value_or("").find(kSecret), std::string::npos) << name;
  for (const auto& event : app.events_snapshot()) EXPECT_EQ(event.payload.dump().find(kSecret), std::string::npos);
}

TEST_F(AiConfigurationTest, NotSentWhenAbsentSwitchedOffOrInvalid) {
  struct Case {
    std::string name;
    std::function<void()> store;
  };
  // The cases share one home folder, so "nothing stored" has to come first; the later ones leave a
  // configuration behind.
  const std::vector<Case> cases = {
      {"nothing stored", [] {}},
      {"both switches off",
       [&] {
         ASSERT_TRUE(
             app::save_ai_configuration(app, "https://ai.example.com", std::string_view(kSecret), false, false));
       }},
      {"stored but breaking the rules (plain http to another host)",
       [&] {
         // Written straight to storage instead of through save_ai_configuration, so the launch
         // itself has to judge the stored values.
         ASSERT_TRUE(app::write_secure_json(app, app::kAiConfigFileName,
                                            app::AiConfig{"http://ai.example.com", kSecret, true, true}));
       }},
  };
  worker.scenario().read_stdin_to_end_obeying_cancel("", 0);
  ASSERT_TRUE(worker.write_scenario());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.store();
    auto job_id = start("https://example.com/1");
    ASSERT_TRUE(job_id) << job_id.error();
    // Cancel only once the worker runs (it records itself as it starts): a worker still starting
    // when the cancel's grace ends is killed before it has recorded anything.
    ASSERT_TRUE(testing::eventually([&] { return worker.record().has_value(); }, 20s));
    ASSERT_TRUE(cancel_job_command(context(), *job_id));
    wait_until_cleared();
    auto record = worker.record();
    ASSERT_TRUE(record);
    EXPECT_EQ(std::ranges::count(record->argv, "--ai-config-stdin"), 0);
    // The cancel is the one line the worker received. A configuration would have stood in front of
    // it as a second line.
    EXPECT_EQ(record->stdin_lines, std::vector<std::string>{"cancel"});
  }
}

}  // namespace
}  // namespace tarvoni::processing::test
