// The Quality Gate: the score and clip checks, the worker's command line, the outcomes of a
// failed run, two assessments one after the other, and a real verdict from the stand-in worker.
#include <chrono>
#include <future>

#include "stand_in_worker.hpp"
#include "../processing/oneshot_fixture.hpp"
#include "../worker/worker_harness.hpp"
#include "multistream/quality_gate.hpp"
#include "processing/process_registry.hpp"
#include "support/recorded_output.hpp"

namespace tarvoni::multistream::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

class QualityGateTest : public processing::test::OneShotTest {
 protected:
  // The content is three letters and no video. That is enough where a scripted worker answers,
  // since the checks before it pass such a file.
  fs::path clip(const std::string& name) {
    const fs::path file = home.videos() / "Zedodavivir" / "clips" / name;
    testing::write_text(file, "mp4");
    return file;
  }
  // Uses the same processing state for all calls of a test, so a run that stayed registered would
  // show up in a later check.
  Result<Json> assess(const std::string& path, std::optional<double> score = std::nullopt) {
    return assess_multistream_clip(app, processing, {path, score, std::nullopt}, search);
  }
  std::shared_ptr<processing::ProcessingState> processing = std::make_shared<processing::ProcessingState>();
};

TEST_F(QualityGateTest, ScoreAndClipChecks) {
  const std::string inside = clip("a.mp4").string();
  // A row's position in the path checks matters: gone.mp4 lies outside the render folder as well
  // as being absent, and gets the "not found" message, so existence is checked before the folder.
  // The webm file is inside the folder and fails by its type alone.
  const std::vector<std::tuple<std::string, std::optional<double>, std::string>> refused{
      {inside, 100.5, "Skor Quality Gate tidak valid."},
      {inside, -1, "Skor Quality Gate tidak valid."},
      {inside, std::nan(""), "Skor Quality Gate tidak valid."},
      {home.dir().write_file("elsewhere.mp4", "x").string(), std::nullopt, "Klip harus berada di folder render aktif."},
      {(home.dir().path() / "gone.mp4").string(), std::nullopt, "Klip tidak ditemukan."},
      {clip("b.webm").string(), std::nullopt, "Merge hanya menerima file MP4."},
  };
  for (const auto& [path, score, message] : refused) {
    SCOPED_TRACE(message);
    auto answer = assess(path, score);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), message);
  }
  // The refusals come before the worker is launched, and leave nothing marked as busy.
  EXPECT_FALSE(worker_ran());
  EXPECT_FALSE(processing::processing_busy(*processing).value());
}

TEST_F(QualityGateTest, TheWorkerGetsTheClipAndTheScoreInItsShortestForm) {
  const fs::path file = clip("a.mp4");
  const Json verdict{{"verdict", "pass"}, {"score", 90}};
  // A score of 0 is still sent, while a missing score adds no arguments at all. Whole numbers go
  // out without a decimal point: 85 becomes "85", and 72.5 stays "72.5".
  const std::vector<std::pair<std::optional<double>, Strings>> cases{{85, {"--candidate-score", "85"}},
                                                                     {72.5, {"--candidate-score", "72.5"}},
                                                                     {0, {"--candidate-score", "0"}},
                                                                     {100, {"--candidate-score", "100"}},
                                                                     {std::nullopt, {}}};
  for (const auto& [score, tail] : cases) {
    // The verdict follows an ordinary log line, so the answer must be found among other output.
    arm_script([&](auto& s) { s.stdout_line("log line").stdout_json(verdict); });
    auto answer = assess(file.string(), score);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, verdict);
    // The clip is passed by its canonical path, so links in the path are resolved before the
    // worker sees it.
    Strings expected{"--assess-clip", fs::canonical(file).string(),
                     "--model-dir",   (data_dir() / "models").string(),
                     "--ffmpeg",      "ffmpeg",
                     "--ffprobe",     "ffprobe"};
    // The score arguments come last, so the common part stays the same for all cases.
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(worker_args(), expected);
  }
}

TEST_F(QualityGateTest, OutcomesOfAFailedRun) {
  const std::string file = clip("a.mp4").string();
  // Three ways to fail: error output of blanks alone falls back to the general message, real error
  // output is trimmed and used as it is, and a run that prints no JSON is reported together with
  // its last output line.
  const std::vector<std::pair<Script, std::string>> cases{
      {[](auto& s) { s.stderr_line("   ").exit_with(2); }, "Quality Gate gagal."},
      {[](auto& s) { s.stderr_line(" clip unreadable ").exit_with(1); }, "clip unreadable"},
      {[](auto& s) { s.stdout_line("no json here"); },
       "Worker mengembalikan data tidak valid. Output terakhir: no json here"},
  };
  for (const auto& [script, message] : cases) {
    arm_script(script);
    auto answer = assess(file);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), message);
  }
  // With the worker gone the launch itself fails, a different path from the runs above, which did
  // start.
  remove_worker();
  auto missing = assess(file);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Internal worker is missing.");
  // Checked after the four failures, so none of them may leave the processing state busy.
  EXPECT_FALSE(processing::processing_busy(*processing).value());
}

TEST_F(QualityGateTest, TwoAssessmentsRunOneAfterTheOther) {
  const std::string file = clip("a.mp4").string();
  // Each run notes when it starts and ends; the second may start only after the first ended.
  const fs::path log = home.dir().path() / "runs.log";
  // A shell script stands in for the worker. It appends "start", sleeps 0.3 seconds, appends "end"
  // and then prints a verdict, so two overlapping runs would very likely write both starts before
  // an end.
  const fs::path script =
      home.dir().write_file("slow-worker", "#!/bin/sh\necho start >> '" + log.string() + "'\nsleep 0.3\necho end >> '" +
                                               log.string() + "'\necho '{\"verdict\":\"pass\"}'\n");
  // The file has to be executable to be launched as the worker.
  fs::permissions(script, fs::perms::owner_all);
  install_tool("worker", script);
  // std::launch::async forces a thread for each call. With the default policy the calls could be
  // put off until get(), and would then run in turn even without any queueing in the gate.
  auto first = std::async(std::launch::async, [&] { return assess(file); });
  auto second = std::async(std::launch::async, [&] { return assess(file); });
  ASSERT_TRUE(first.get());
  ASSERT_TRUE(second.get());
  // The whole log is compared, so it shows both the order and that exactly two runs took place.
  EXPECT_EQ(testing::read_text_file(log).value_or(""), "start\nend\nstart\nend\n");
}

// The stand-in worker's verdict on a generated clip that is black half of the time.
TEST_F(QualityGateTest, TheStandInWorkerJudgesFromMeasuredFacts) {
  SKIP_WITHOUT_STAND_IN_WORKER();
  install_tool("worker", stand_in_worker());
  const fs::path file = home.videos() / "Zedodavivir" / "clips" / "dark.mp4";
  // copy_file does not create missing folders, so the clips folder is made first.
  fs::create_directories(file.parent_path());
  // Four seconds of a moving test pattern are joined to four seconds of black, with an
  // eight-second tone as sound. That gives the known values checked below: 8 seconds long, 1280
  // wide, about 4 seconds black.
  fs::copy_file(testing::generated_video("quality-half-black-8s.mp4", {"-f",
                                                                       "lavfi",
                                                                       "-i",
                                                                       "testsrc=size=1280x720:rate=25:duration=4",
                                                                       "-f",
                                                                       "lavfi",
                                                                       "-i",
                                                                       "color=black:size=1280x720:rate=25:duration=4",
                                                                       "-f",
                                                                       "lavfi",
                                                                       "-i",
                                                                       "sine=frequency=440:duration=8",
                                                                       "-filter_complex",
                                                                       "[0:v][1:v]concat=n=2:v=1[v]",
                                                                       "-map",
                                                                       "[v]",
                                                                       "-map",
                                                                       "2:a",
                                                                       "-c:v",
                                                                       "libx264",
                                                                       "-pix_fmt",
                                                                       "yuv420p",
                                                                       "-c:a",
                                                                       "aac"}),
                file);
  auto answer = assess(file.string(), 85);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["verdict"], "reject");
  // The score passed in comes back in the verdict, and a good score of 85 does not save the clip
  // from being rejected.
  EXPECT_EQ((*answer)["candidate_score"], 85);
  // Measured times get a tolerance, because encoded streams need not end at exactly the requested
  // length.
  EXPECT_NEAR((*answer)["facts"]["duration"].get<double>(), 8, 0.1);
  EXPECT_EQ((*answer)["facts"]["width"], 1280);
  EXPECT_NEAR((*answer)["facts"]["black_seconds"].get<double>(), 4, 0.3);
  EXPECT_TRUE((*answer)["facts"]["integrated_lufs"].is_number());
  std::map<std::string, std::string> statuses;
  // Checks are indexed by name, so their order is free. A check missing from the answer would read
  // as an empty string and fail its comparison below.
  for (const auto& check : (*answer)["checks"]) statuses[check["name"]] = check["status"];
  // Black frames fail while resolution and duration pass, so the rejection can be tied to the
  // black half and not to the clip's size or length.
  EXPECT_EQ(statuses["black_frames"], "fail");
  EXPECT_EQ(statuses["resolution"], "pass");
  EXPECT_EQ(statuses["duration"], "pass");
  // The page walk's stand-in host answers the results page's Quality Gate with it.
  testing::expect_recorded_shape(*answer, "quality_gate_verdict_reject");
}

}  // namespace
}  // namespace tarvoni::multistream::test
