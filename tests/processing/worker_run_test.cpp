// The worker runner's three forms against the fake worker as a real process: what one run answers
// (output, input, caps, exit codes, invalid output), time limits, cancels, start failures, and the
// long-lived start.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "processing/render_cancellation.hpp"
#include "processing/worker_bench.hpp"
#include "processing/worker_run.hpp"
#include "support/recorded_output.hpp"
#include "support/slowness.hpp"

namespace tarvoni::processing::test {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

class WorkerRunTest : public WorkerBench {
 protected:
  platform::ProcessOptions missing_program() {
    auto options = worker.options();
    options.argv[0] = (home.dir().path() / "no-such-worker").string();
    return options;
  }
  // The pid the fake worker's background child wrote, once it exists.
  int child_pid(const fs::path& file) {
    EXPECT_TRUE(testing::eventually([&] { return fs::exists(file) && !testing::read_text(file).empty(); }));
    return std::stoi(testing::read_text(file));
  }
};

TEST_F(WorkerRunTest, OneAnswerCollectsBothStreamsAndWritesTheInput) {
  worker.scenario().read_stdin_to_end().stdout_json({{"ok", true}}).stderr_line("a note").final_exit_code(3);
  arm();
  const OnceRun run = run_worker_once(worker.options({"--mode"}), {.stdin_bytes = "first\nsecond\n"});
  ASSERT_FALSE(run.fault) << run.fault_text;
  EXPECT_EQ(run.output.status.code, 3);
  EXPECT_EQ(run.output.stdout_bytes, "{\"ok\":true}\n");
  EXPECT_EQ(run.output.stderr_bytes, "a note\n");
  const auto record = worker.record();
  ASSERT_TRUE(record) << record.error();
  EXPECT_EQ(record->stdin_lines, (Strings{"first", "second"}));
  EXPECT_TRUE(record->stdin_eof);
}

// Both streams are read to the end however much is written; only the first bytes are kept.
TEST_F(WorkerRunTest, OneAnswerKeepsOnlyTheCappedStart) {
  worker.scenario()
      .stdout_line("head")
      .step({{"op", "flood"}, {"stream", "stdout"}, {"bytes", 4 * 1024 * 1024}})
      .step({{"op", "flood"}, {"stream", "stderr"}, {"bytes", 4 * 1024 * 1024}});
  arm();
  const OnceRun run = run_worker_once(worker.options(), {.stdout_kept = 3, .stderr_kept = 0});
  ASSERT_FALSE(run.fault) << run.fault_text;
  EXPECT_TRUE(run.output.status.success());
  EXPECT_EQ(run.output.stdout_bytes, "hea");
  EXPECT_EQ(run.output.stderr_bytes, "");
}

// A worker that ends without reading a large input is no fault: its status tells.
TEST_F(WorkerRunTest, OneAnswerInputNotReadIsNoFault) {
  worker.scenario().exit_with(5);
  arm();
  const std::string input(4 * 1024 * 1024, 'i');
  const OnceRun run = run_worker_once(worker.options(), {.stdin_bytes = input});
  ASSERT_FALSE(run.fault) << run.fault_text;
  EXPECT_EQ(run.output.status.code, 5);
}

TEST_F(WorkerRunTest, OneAnswerStartFailure) {
  const OnceRun run = run_worker_once(missing_program());
  ASSERT_EQ(run.fault, RunFault::Start);
  EXPECT_EQ(run.fault_text, "No such file or directory (os error 2)");
  EXPECT_EQ(run.failure_text("Review clip gagal dimulai: "),
            "Review clip gagal dimulai: No such file or directory (os error 2)");
}

// At the time limit the run ends with its job, the worker's background child included.
TEST_F(WorkerRunTest, OneAnswerTimeLimitEndsTheWholeJob) {
  const fs::path pid_file = home.dir().path() / "child.pid";
  worker.scenario().spawn_child(pid_file).stdout_line("started").sleep_ms(60000);
  arm();
  const auto started = std::chrono::steady_clock::now();
  // Long enough for the fake worker to start its child on a loaded machine.
  const auto limit = tarvoni::testing::scaled(1500ms);
  const OnceRun run = run_worker_once(worker.options(), {.time_limit = limit});
  EXPECT_LT(std::chrono::steady_clock::now() - started, tarvoni::testing::scaled(20s));
  ASSERT_EQ(run.fault, RunFault::TimedOut);
  EXPECT_EQ(run.fault_text, timed_out_text(limit));
  const int child = child_pid(pid_file);
  EXPECT_TRUE(testing::eventually([&] { return !testing::process_is_alive(child); }));
}

TEST(WorkerRunTexts, FailureTextOfATimedOutRun) {
  const struct {
    std::chrono::milliseconds limit;
    std::string_view prefix;
    std::string expected;
  } cases[] = {
      {60s, "Preview framing gagal dimulai: ", "Preview framing terlalu lama dan dihentikan setelah 60 detik."},
      {1s, "Review clip gagal dimulai: ", "Review clip terlalu lama dan dihentikan setelah 1 detik."},
      {300ms, "Review clip gagal dimulai: ", "Review clip terlalu lama dan dihentikan setelah 300 milidetik."},
      // Only a start-failure prefix is turned into the step's own sentence.
      {2s, "Unable to read playlist: ", "Unable to read playlist: timed out after 2 seconds"},
  };
  for (const auto& c : cases) {
    OnceRun run;
    run.fault = RunFault::TimedOut;
    run.fault_text = timed_out_text(c.limit);
    EXPECT_EQ(run.failure_text(c.prefix), c.expected) << c.prefix << c.limit.count();
  }
}

// The answers read from a finished run: exit codes, standard error, invalid output.
TEST(WorkerRunAnswers, LastLineAndWholeOutput) {
  auto output = [](int code, std::string out, std::string err) {
    return platform::ProcessOutput{platform::ExitStatus{code, std::nullopt}, std::move(out), std::move(err)};
  };
  const WholeAnswerTexts texts{"Step gagal dimulai: ", "Step gagal.", "Step returned invalid data."};
  const auto shown = [](const Result<Json>& answer) {
    return answer ? answer->dump() : "error: " + answer.error().message();
  };
  const struct {
    const char* name;
    platform::ProcessOutput output;
    std::string last_line;
    std::string whole;
  } cases[] = {
      {"one value", output(0, " {\"a\":1}\n", ""), R"({"a":1})", R"({"a":1})"},
      {"a log line before the value", output(0, "log\n{\"a\":1}\n", ""), R"({"a":1})",
       "error: Step returned invalid data."},
      {"two values", output(0, "{\"a\":1}\n{\"a\":2}\n", ""), R"({"a":2})", "error: Step returned invalid data."},
      {"exit 2 with a message", output(2, "{\"a\":1}\n", "\n  disk full \n"), "error: disk full", "error: disk full"},
      {"exit 1, silent", output(1, "", ""), "error: Fallback.", "error: Step gagal."},
      {"exit 1, invalid UTF-8 is replaced", output(1, "", "bad \xff"), "error: bad \xEF\xBF\xBD",
       "error: bad \xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown(last_line_answer(c.output, "Fallback.")), c.last_line) << c.name;
    EXPECT_EQ(shown(whole_answer(c.output, texts)), c.whole) << c.name;
  }
  EXPECT_FALSE(last_line_answer(output(0, "", "")).has_value());
}

// The worker's real refusals (recorded by its one-shot tests) reach the page with their code: a
// one-answer run and a progress run's caller both read them through failed_run_message.
TEST(WorkerRunAnswers, ARecordedWorkerRefusalKeepsItsMessageAndCode) {
  const Json recorded = testing::read_recorded("one_shot_refusals");
  ASSERT_FALSE(recorded.empty());
  bool some_code = false;
  for (const auto& refusal : recorded) {
    const std::string err = refusal["stderr"];
    const platform::ProcessOutput output{platform::ExitStatus{1, std::nullopt}, "", err};
    for (const Result<Json>& answer :
         {last_line_answer(output, "Fallback."), whole_answer(output, {"S: ", "Step gagal.", "Invalid."})}) {
      ASSERT_FALSE(answer) << err;
      EXPECT_EQ(error_code_name(answer.error().code()), refusal["code"].get<std::string>()) << err;
      EXPECT_NE(answer.error().find(refusal["message_part"].get<std::string>()), std::string::npos) << err;
      EXPECT_FALSE(answer.error().starts_with("{")) << "the page sees the message, not the line: " << err;
    }
    some_code = some_code || refusal["code"] != "failed";
  }
  EXPECT_TRUE(some_code) << "the recording holds refusals with a code the page decides on";
  // Words that are no refusal line (a crash, an older worker) stay the text, with the code `failed`.
  const Error plain = failed_run_message("Segmentation fault\n{\"type\":\"refused\"}\n", "Fallback.");
  EXPECT_EQ(plain.code(), ErrorCode::failed);
  EXPECT_EQ(plain.message(), "Segmentation fault\n{\"type\":\"refused\"}");
}

// ---- Progress with cancel

TEST_F(WorkerRunTest, ProgressHandsOverLinesAsTheyCome) {
  // The worker pauses between its lines: a run that handed them over only at its end would show
  // no gap between them.
  worker.scenario().stdout_line("one").sleep_ms(300).stdout_line("two").stderr_line("log").exit_with(4);
  arm();
  std::mutex lock;
  Strings lines;
  std::vector<std::chrono::steady_clock::time_point> times;
  const auto outcome =
      run_worker_with_progress(worker.options(),
                               {.on_line =
                                    [&](std::string line) {
                                      std::lock_guard held(lock);
                                      lines.push_back(std::move(line));
                                      times.push_back(std::chrono::steady_clock::now());
                                    }},
                               {"Step gagal dimulai: ", "out", "log", "lost", "Step gagal dipantau: "});
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(lines, (Strings{"one", "two"}));
  ASSERT_EQ(times.size(), 2u);
  EXPECT_GE(times[1] - times[0], 200ms);  // the first arrived before the worker wrote the second
  EXPECT_EQ(outcome->status.code, 4);
  EXPECT_EQ(outcome->stderr_bytes, "log\n");
  EXPECT_EQ(outcome->stdout_bytes, "");
  EXPECT_FALSE(outcome->timed_out);
}

// A cancel ends the worker kept in the render's slot, and no line is handed over after it; the
// slot is empty again afterwards.
TEST_F(WorkerRunTest, ProgressCancelEndsTheWorkerInTheRenderSlot) {
  worker.scenario().stdout_line("before").sleep_ms(60000).stdout_line("after");
  arm();
  RenderJob render{"job-1", "clip_timing"};
  std::atomic<int> handed{0};
  std::thread canceller([&] {
    (void)testing::eventually([&] { return handed.load() > 0; });
    render.cancelled->store(true);
  });
  const auto started = std::chrono::steady_clock::now();
  const auto outcome =
      run_worker_with_progress(worker.options(), {.on_line = [&](std::string) { ++handed; }, .render = &render},
                               {"Step gagal dimulai: ", "out", "log", "lost", "Step gagal dipantau: "});
  canceller.join();
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_LT(std::chrono::steady_clock::now() - started, tarvoni::testing::scaled(20s));
  EXPECT_FALSE(outcome->status.success());
  EXPECT_EQ(handed.load(), 1);
  auto slot = render.process->lock();
  ASSERT_TRUE(slot);
  EXPECT_FALSE((*slot)->has_value());
}

// Without a line handler the standard output is collected whole; a time limit ends the run.
TEST_F(WorkerRunTest, ProgressCollectsTheWholeOutputAndStopsAtItsTimeLimit) {
  worker.scenario().stdout_line("{\"a\":").stdout_line("1}");
  arm();
  auto outcome = run_worker_with_progress(worker.options(), {}, {});
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(outcome->stdout_bytes, "{\"a\":\n1}\n");

  const fs::path pid_file = home.dir().path() / "child.pid";
  worker.scenario() = {};
  worker.scenario().spawn_child(pid_file).sleep_ms(60000);
  arm();
  outcome = run_worker_with_progress(worker.options(), {.time_limit = tarvoni::testing::scaled(1s)}, {});
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_TRUE(outcome->timed_out);
  const int child = child_pid(pid_file);
  EXPECT_TRUE(testing::eventually([&] { return !testing::process_is_alive(child); }));
}

TEST_F(WorkerRunTest, ProgressStartFailure) {
  RenderJob render{"job-1", "merge"};
  const auto outcome = run_worker_with_progress(missing_program(), {.render = &render},
                                                {"Merge gagal dimulai: ", "out", "log", "lost", "watch: "});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "Merge gagal dimulai: No such file or directory (os error 2)");
}

// ---- Long-lived

TEST_F(WorkerRunTest, SupervisedWorkerTalksOverItsPipesAndEndsWithItsJob) {
  const fs::path pid_file = home.dir().path() / "child.pid";
  worker.scenario().spawn_child(pid_file).echo_stdin_to_end("echo: ");
  arm();
  WorkerCommand command{worker.options(), home.dir().path()};
  auto started = start_supervised_worker(command, {"--job-id", "j1"}, "Unable to start worker: ");
  ASSERT_TRUE(started) << started.error();
  auto input = started->process.take_stdin();
  auto output = started->process.take_stdout();
  ASSERT_TRUE(input && output);
  ASSERT_TRUE(input->write_all("hello\n"));
  platform::LineReader lines(*output);
  auto line = lines.next();
  ASSERT_TRUE(line && *line);
  EXPECT_EQ(**line, "echo: hello");
  const auto record = worker.record();
  ASSERT_TRUE(record);
  EXPECT_EQ(Strings(record->argv.end() - 2, record->argv.end()), (Strings{"--job-id", "j1"}));
  EXPECT_EQ(fs::path(record->cwd), home.dir().path());

  const int child = child_pid(pid_file);
  end_started_worker(*started);
  EXPECT_TRUE(testing::eventually([&] { return !testing::process_is_alive(child); }));

  WorkerCommand missing{missing_program(), std::nullopt};
  EXPECT_EQ(start_supervised_worker(missing, {}, "Unable to start worker: ").error(),
            "Unable to start worker: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace tarvoni::processing::test
