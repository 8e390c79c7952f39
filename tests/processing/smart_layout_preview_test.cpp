/*
 * Runs the preview command against the fake worker and checks both sides: the arguments,
 * environment and folders the worker gets, and what the caller gets back. A call first checks
 * options and source, then starts the worker, relays its progress lines as app events and answers
 * with its last usable result line. Each scenario has to be written before the run that uses it.
 * Refusals must come before any worker starts, and a failing exit outweighs a result already
 * printed.
 */
#include "processing/smart_layout_preview.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "processing/oneshot_fixture.hpp"

namespace tarvoni::processing::test {
namespace {

using Strings = std::vector<std::string>;

class SmartLayoutPreview : public OneShotTest {
 protected:
  // Leaves `force` off by default, so only a test that asks for it sees "--force" in the
  // arguments.
  Result<Json> run(const std::string& source, const std::string& mode, const Json& options, bool force = false) {
    return run_smart_layout_preview(app, source, mode, options, force, search);
  }
};

TEST_F(SmartLayoutPreview, CommandLineEnvironmentAndFolders) {
  worker.scenario()
      .record_environment({"ZEDODAVIVIR_GPU_RUNTIME_DIR", "ZEDODAVIVIR_VIDEO_ENCODER", "ZEDODAVIVIR_DEVICE"})
      .stdout_json(Json{{"layout", "split"}, {"preview_path", "/p.jpg"}});
  arm();
  // Automatic updating is switched off here, so the options reach the worker without an added
  // update folder; the local source test shows the other case.
  const Json options{{"resume_key", "job-7"}, {"video_encoder", "nvenc"}, {"yt_dlp_auto_update", false}};
  auto result = run("https://example.com/v", "url", options, true);
  ASSERT_TRUE(result.has_value()) << result.error();

  const fs::path temp = data_dir() / "cache" / "job-7";
  const fs::path models = data_dir() / "models";
  EXPECT_TRUE(fs::is_directory(temp));
  EXPECT_TRUE(fs::is_directory(models));
  // The whole list is compared, so order counts as well. The options appear with their keys
  // sorted, as the JSON type writes them, not in the order given above.
  EXPECT_EQ(worker_args(),
            (Strings{"--smart-layout-preview", "--url", "https://example.com/v", "--temp-dir", temp.string(),
                     "--model-dir", models.string(), "--ffmpeg", "ffmpeg", "--ffprobe", "ffprobe", "--options-json",
                     R"({"resume_key":"job-7","video_encoder":"nvenc","yt_dlp_auto_update":false})", "--force"}));
  const auto env = worker.record()->environment;
  EXPECT_EQ(env.at("ZEDODAVIVIR_GPU_RUNTIME_DIR"), (data_dir() / "gpu" / "runtime").string());
  EXPECT_EQ(env.at("ZEDODAVIVIR_VIDEO_ENCODER"), "nvenc");
  // The options name no device: "cuda" follows from the "nvenc" encoder.
  EXPECT_EQ(env.at("ZEDODAVIVIR_DEVICE"), "cuda");
}

TEST_F(SmartLayoutPreview, LocalSourceDefaultKeyAndNoForce) {
  // The upper-case extension must be accepted as a video file.
  const fs::path video = make_video("in/Game.MP4");
  worker.scenario().stdout_json(Json{{"layout", "full"}, {"preview_path", "/x.jpg"}});
  arm();
  // A resume key that is no text falls back to "smart-layout"; options that are no object still
  // reach the worker as their JSON.
  ASSERT_TRUE(run(video.string(), "local", Json{{"resume_key", 5}}).has_value());
  auto args = worker_args();
  // Five arguments cover the command, the input and the temporary folder. The input is expected in
  // canonical form, so links in the temporary path don't break the comparison.
  EXPECT_EQ(Strings(args.begin(), args.begin() + 5),
            (Strings{"--smart-layout-preview", "--input-path", fs::canonical(video).string(), "--temp-dir",
                     (data_dir() / "cache" / "smart-layout").string()}));
  // With the options JSON in last place there is no "--force" after it. As updating wasn't
  // switched off, the update folder has been added to the options.
  EXPECT_EQ(args.back(), R"({"resume_key":5,"ytdlp_update_dir":")" + (data_dir() / "yt-dlp").string() + "\"}");

  // An array has no keys to extend, so it is passed on unchanged, without the update folder.
  ASSERT_TRUE(run(video.string(), "local", Json::array({1})).has_value());
  EXPECT_EQ(worker_args().back(), "[1]");
}

TEST_F(SmartLayoutPreview, RelaysProgressAndAnswersTheLastResult) {
  // Mixes progress, results, a plain log line, broken UTF-8 and a layout of the wrong type. None
  // of the odd lines may end the run, and the closing progress line must not replace the result
  // "b" before it.
  worker.scenario()
      .stdout_json(Json{{"type", "smart_layout_progress"}, {"progress", 10}})
      .stdout_json(Json{{"layout", "a"}, {"preview_path", "/1.jpg"}})
      .stdout_line("plain log")
      .stdout_json(Json{{"type", "smart_layout_progress"}, {"progress", 50}, {"layout", "x"}, {"preview_path", "/x"}})
      .stdout_bytes("{\"layout\":\"\xff\",\"preview_path\":\"/bad\"}\n")
      .stdout_json(Json{{"layout", 3}, {"preview_path", "/n.jpg"}})
      .stdout_json(Json{{"layout", "b"}, {"preview_path", "/2.jpg"}, {"score", 0.5}})
      .stdout_json(Json{{"type", "smart_layout_progress"}, {"progress", 100}});
  arm();
  auto result = run("https://example.com/v", "url", Json::object());
  ASSERT_TRUE(result.has_value()) << result.error();
  // The complete object is answered, including `score`, which isn't needed for a line to count as
  // a result.
  EXPECT_EQ(*result, (Json{{"layout", "b"}, {"preview_path", "/2.jpg"}, {"score", 0.5}}));
  const auto progress = payloads("smart-layout-progress");
  ASSERT_EQ(progress.size(), 3u);
  EXPECT_EQ(progress[0]["progress"], 10);
  EXPECT_EQ(progress[1]["layout"], "x");  // a progress line never counts as a result
  EXPECT_EQ(progress[2]["progress"], 100);
}

TEST_F(SmartLayoutPreview, RunFailures) {
  const struct {
    const char* name;
    Script script;
    std::string expected;
  } cases[] = {
      {"only progress",
       [](auto& s) {
         s.stdout_json(Json{{"type", "smart_layout_progress"}});
       },
       "Smart Layout worker returned invalid data."},
      {"layout that is an object",
       [](auto& s) {
         // Having both keys isn't enough: a layout that is an object doesn't make a result, so the
         // run ends as if none had been printed.
         s.stdout_json(Json{{"layout", Json::object()}, {"preview_path", "/p"}});
       },
       "Smart Layout worker returned invalid data."},
      {"result then exit 2, silent",
       [](auto& s) {
         // Exit code 2 discards the valid result. The error stream holds only blanks, so the
         // general message is used; when there is text, as in the next case, it is trimmed and
         // answered instead.
         s.stdout_json(Json{{"layout", "a"}, {"preview_path", "/p"}}).stderr_line("  ").exit_with(2);
       },
       "Smart Layout analysis gagal."},
      {"exit 1 with an error", [](auto& s) { s.stderr_line("\n model missing \n").exit_with(1); }, "model missing"},
      {"error stream that is not UTF-8", [](auto& s) { s.stderr_bytes("\xff\xfe").exit_with(1); },
       "Smart Layout analysis gagal."},
  };
  for (const auto& c : cases) {
    arm_script(c.script);
    auto result = run("https://example.com/v", "url", Json::object());
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error(), c.expected) << c.name;
  }
}

TEST_F(SmartLayoutPreview, ChecksBeforeTheWorkerStarts) {
  // The worker is ready to run, so the later check that it never ran proves the refusals and not a
  // missing scenario.
  arm();
  // The mode decides how a source is read: a local path is refused under "url", and a web address
  // under "local" is looked up as a file and not found. Keys fail when empty, at 101 characters or
  // with a space.
  const struct {
    Json options;
    std::string source, mode, expected;
  } cases[] = {
      {Json{{"resume_key", ""}}, "https://e.com/v", "url", "Resume key tidak valid."},
      {Json{{"resume_key", std::string(101, 'k')}}, "https://e.com/v", "url", "Resume key tidak valid."},
      {Json{{"resume_key", "a b"}}, "https://e.com/v", "url", "Resume key tidak valid."},
      {Json{{"video_encoder", "vp9"}}, "https://e.com/v", "url", "Encoder video tidak valid."},
      {Json::object(), "https://e.com/v", "file", "Smart Layout source tidak valid."},
      {Json::object(), "ftp://e.com/v", "url", "Smart Layout source tidak valid."},
      {Json::object(), (home.dir().path() / "v.mp4").string(), "url", "Smart Layout source tidak valid."},
      {Json::object(), "https://e.com/v.mp4", "local", "Local video file is unavailable."},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.source, c.mode, c.options).error(), c.expected) << c.options.dump();
  EXPECT_FALSE(worker_ran());
  // A refused key creates no folder.
  EXPECT_FALSE(fs::exists(data_dir() / "cache" / "a b"));

  // The same address passes the checks here, so the error comes from the later search for the
  // worker.
  remove_worker();
  EXPECT_EQ(run("https://e.com/v", "url", Json::object()).error(), "Internal worker is missing.");
}

}  // namespace
}  // namespace tarvoni::processing::test
