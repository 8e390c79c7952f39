// The narration voice test: its checks, the worker's command line and standard input, and how the
// run is bounded in time and output, against the fake worker as a real process.
#include <gtest/gtest.h>

#include <chrono>

#include "app/ai_config.hpp"
#include "tools/narration.hpp"
#include "tools_fixture.hpp"
#include "support/slowness.hpp"

namespace tarvoni::tools::test {
namespace {

using namespace std::chrono_literals;

// More than three times the 3,000,000 bytes kept of standard output, and far more than a pipe
// holds, so a worker writing this much depends on the host reading along.
constexpr std::size_t kTenMiB = 10 * 1024 * 1024;

// The tests take two routes. run() hands a ready command to run_narration_test and so reaches only
// the limits and the judging of the output; test_narration starts from the app and also builds the
// arguments, finds the programs and supplies the AI configuration.
class NarrationTest : public ToolsTest {
 protected:
  // The fake worker as the prepared command, as the command body hands it over.
  platform::ProcessOptions command() { return worker.options({"--test-narration"}); }
  // Callers name just the limit they want to change, as in {.stdout_kept = 100}; the other limits
  // keep their defaults.
  Result<Json> run(const NarrationLimits& limits = {}, const std::optional<Json>& ai = std::nullopt) {
    return run_narration_test(command(), ai, limits);
  }
};

TEST_F(NarrationTest, ChoicesAreComparedExactly) {
  EXPECT_TRUE(validate_narration_test("provider", "male", "id"));
  EXPECT_TRUE(validate_narration_test("edge", "female", "en"));
  EXPECT_TRUE(validate_narration_test("windows", "male", "en"));
  // The first rows spoil one choice each and leave the other two valid, so every position is
  // checked by itself. Neither case nor surrounding blanks are forgiven.
  const struct {
    const char *engine, *voice, *language;
  } refused[] = {{"Provider", "male", "id"}, {"windows", "Male", "id"}, {"edge", "male", "ID"}, {"edge", "male", " en"},
                 {"tts", "male", "id"},      {"edge", "child", "id"},   {"edge", "male", "fr"}, {"", "", ""}};
  for (const auto& c : refused)
    EXPECT_EQ(validate_narration_test(c.engine, c.voice, c.language).error(), "Pilihan uji suara tidak valid.")
        << c.engine << "/" << c.voice << "/" << c.language;
}

TEST_F(NarrationTest, CommandLineAndTheAiConfigurationOnlyForTheProvider) {
  // The configuration is saved before the edge run on purpose: its empty standard input then shows
  // that the engine decides whether the configuration is sent, not whether one exists.
  ASSERT_TRUE(app::save_ai_configuration(app, "https://llm.example.com/v1", "sk-secret", true, false));
  // This worker reads until its input ends. The host must therefore close the pipe even when it
  // has nothing to send, or the edge run would hang until its time limit.
  worker.scenario().read_stdin_to_end().stdout_json({{"success", true}, {"audio_path", "/tmp/x.wav"}});
  arm();

  auto edge = test_narration(app, "edge", "female", "en");
  ASSERT_TRUE(edge) << edge.error();
  // No ffprobe among the resources: the flag is left out altogether.
  EXPECT_EQ(worker_args(), (std::vector<std::string>{"--test-narration", "--narration-engine", "edge",
                                                     "--narration-voice", "female", "--narration-language", "en"}));
  EXPECT_TRUE(worker.record()->stdin_lines.empty());

  // A link at the resource path is enough for the flag to appear, and the argument is the path of
  // the link itself, not of its target.
  fs::create_symlink("/bin/true", app.resources / "bin" / "ffprobe");
  auto provider = test_narration(app, "provider", "male", "id");
  ASSERT_TRUE(provider) << provider.error();
  EXPECT_EQ((*provider)["audio_path"], "/tmp/x.wav");
  const auto args = worker_args();
  // The check of the last three arguments steps back from end(), which is valid only with at least
  // three elements.
  ASSERT_GE(args.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(args.end() - 3, args.end()),
            (std::vector<std::string>{"--ffprobe", (app.resources / "bin" / "ffprobe").string(), "--ai-config-stdin"}));
  const auto record = worker.record();
  ASSERT_EQ(record->stdin_lines.size(), 1u);
  EXPECT_EQ(
      record->stdin_lines[0],
      R"({"api_key":"sk-secret","audio":true,"base_url":"https://llm.example.com/v1","text_with_timestamp":false})");
  // Other processes on the machine can read a command line, so the key may travel through standard
  // input only.
  for (const auto& arg : args) EXPECT_EQ(arg.find("sk-secret"), std::string::npos);
}

TEST_F(NarrationTest, TheResultIsJudgedOnlyByABooleanSuccess) {
  // A row expects either the answer's JSON text or, through fail(), the error message. The two
  // last rows print a valid result and still fail, so the way the process ended counts before what
  // it printed.
  const struct {
    const char* name;
    std::function<void(testing::FakeWorkerScenario&)> script;
    Result<std::string> expected;  // the answer's JSON text, or its message
  } cases[] = {
      {"success false is a result",
       [](auto& s) {
         // A log line before the result is tolerated here. A false success is still an answer: the
         // object is handed back whole and the caller reads the outcome from it.
         s.stdout_line("log").stdout_json({{"success", false}, {"m", "x"}});
       },
       std::string(R"({"m":"x","success":false})")},
      {"array", [](auto& s) { s.stdout_json(Json::array({1})); }, fail("Hasil uji suara tidak valid.")},
      {"number", [](auto& s) { s.stdout_line("5"); }, fail("Hasil uji suara tidak valid.")},
      {"no success",
       [](auto& s) {
         s.stdout_json({{"ok", true}});
       },
       fail("Hasil uji suara tidak valid.")},
      {"success as text",
       [](auto& s) {
         s.stdout_json({{"success", "yes"}});
       },
       fail("Hasil uji suara tidak valid.")},
      {"nothing", [](auto&) {}, fail("Hasil uji suara tidak valid.")},
      {"valid result, exit 1",
       [](auto& s) {
         s.stdout_json({{"success", true}}).final_exit_code(1);
       },
       fail("Worker uji suara berhenti sebelum memberikan hasil.")},
      {"killed",
       [](auto& s) {
         s.stdout_json({{"success", true}}).die_by_signal(9);
       },
       fail("Worker uji suara berhenti sebelum memberikan hasil.")},
  };
  for (const auto& c : cases) {
    worker.scenario() = {};
    c.script(worker.scenario());
    arm();
    auto answer = run();
    if (c.expected) {
      ASSERT_TRUE(answer) << c.name << ": " << answer.error();
      EXPECT_EQ(answer->dump(), *c.expected) << c.name;
    } else {
      // If a row that should fail succeeds, its JSON text is compared instead, so the failure
      // output shows what came back and error() is not read from a success.
      EXPECT_EQ(answer ? answer->dump() : answer.error().message(), c.expected.error()) << c.name;
    }
  }
}

TEST_F(NarrationTest, AWorkerPastTheTimeLimitIsEnded) {
  const fs::path child_pid = home.dir().path() / "child.pid";
  // Long enough for the fake worker to start its child even on a loaded machine; the worker sleeps
  // well past it however much the limit is stretched, or it would answer in time.
  const auto time_limit = tarvoni::testing::scaled(8s);
  // The result is printed before the sleep, so a valid line already received does not save a run
  // that passes its limit.
  worker.scenario()
      .stdout_json({{"success", true}})
      .spawn_child(child_pid)
      .sleep_ms(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(time_limit * 10).count()));
  arm();
  const auto started = std::chrono::steady_clock::now();
  auto answer = run({.time_limit = time_limit});
  EXPECT_EQ(answer ? answer->dump() : answer.error().message(),
            "Uji suara melewati batas waktu. Periksa koneksi lalu coba lagi.");
  EXPECT_LT(std::chrono::steady_clock::now() - started, tarvoni::testing::scaled(20s));
  // The limit is long enough that the child must have been started by now. Without its pid file
  // the check below would have nothing to read.
  ASSERT_TRUE(fs::exists(child_pid));
  const int child = std::stoi(testing::read_text(child_pid));
  EXPECT_TRUE(testing::eventually([&] { return !testing::process_is_alive(child); }));
}

// A chatty worker is read to the end on both streams while it runs; only what is kept is capped.
TEST_F(NarrationTest, AChattyWorkerStillFinishesInTime) {
  // A pipe holds only a limited amount, and a writer blocks once it is full. Were either stream
  // left unread until the worker exits, these floods would stop the worker and the run would end
  // at its time limit.
  const struct {
    const char* name;
    std::function<void(testing::FakeWorkerScenario&)> script;
    std::string expected;
  } cases[] = {
      {"10 MiB on standard error",
       [](auto& s) {
         s.step({{"op", "flood"}, {"stream", "stderr"}, {"bytes", kTenMiB}}).stdout_json({{"success", true}});
       },
       R"({"success":true})"},
      {"10 MiB on each stream",
       [](auto& s) {
         // Here the flood follows the result on the same stream and takes its place as the last
         // line. In the row above only standard error is flooded, so the result stays last and is
         // found.
         s.stdout_json({{"success", true}})
             .step({{"op", "flood"}, {"stream", "stderr"}, {"bytes", kTenMiB}})
             .step({{"op", "flood"}, {"stream", "stdout"}, {"bytes", kTenMiB}});
       },
       // Only the first 3,000,000 bytes are kept: its last line is cut, so no result is found.
       "Hasil uji suara tidak valid."},
  };
  for (const auto& c : cases) {
    worker.scenario() = {};
    c.script(worker.scenario());
    arm();
    const auto started = std::chrono::steady_clock::now();
    auto answer = run({.time_limit = 30s});
    EXPECT_EQ(answer ? answer->dump() : answer.error().message(), c.expected) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - started, tarvoni::testing::scaled(25s)) << c.name;
  }
}

TEST_F(NarrationTest, OutputBeyondTheCapIsCutBeforeParsing) {
  // The printed object is 229 bytes long. A cap of 100 cuts it inside the padding, which leaves no
  // complete JSON, while a cap of 1000 keeps it whole.
  worker.scenario().stdout_json({{"success", true}, {"padding", std::string(200, 'p')}});
  arm();
  EXPECT_EQ(run({.stdout_kept = 100}).error(), "Hasil uji suara tidak valid.");
  EXPECT_TRUE(run({.stdout_kept = 1000}));
}

TEST_F(NarrationTest, StartFailure) {
  auto missing = command();
  // The command is otherwise complete, so the only thing that can fail is starting the program it
  // names.
  missing.argv[0] = (home.dir().path() / "no-worker").string();
  EXPECT_EQ(run_narration_test(missing, std::nullopt).error(), "Worker uji suara tidak dapat dimulai.");
  // A worker missing from the resources is noticed while the command is still being prepared, so
  // the answer has its own message and not the start failure above.
  fs::remove(app.resources / "bin" / "worker");
  EXPECT_EQ(test_narration(app, "edge", "male", "id", {.development_form = false}).error(),
            "Internal worker is missing.");
}

}  // namespace
}  // namespace tarvoni::tools::test
