// The one-shot modes of the built worker: one JSON value on standard output, or a message on
// standard error with a non-zero exit code, as the host's probes read them.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/json.hpp"
#include "platform/process.hpp"
#include "support/temp_home.hpp"
#include "worker_harness.hpp"

namespace tarvoni::testing {
namespace {

namespace fs = std::filesystem;

// A code of -1 means that the run gave no exit code, which no expectation in these tests accepts.
struct OneShot {
  int code = -1;
  std::string out;
  std::string err;
};

// The environment entries go to the process options, which lets a test choose the PATH the worker
// searches for its tools. A run that cannot be made adds a failure and returns code -1 with empty
// texts.
OneShot run_worker(std::vector<std::string> args,
                   std::vector<std::pair<std::string, std::optional<std::string>>> environment = {}) {
  platform::ProcessOptions options;
  options.argv = {worker_program().string()};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.environment = std::move(environment);
  auto run = platform::run_to_end(options);
  if (!run) {
    ADD_FAILURE() << run.error();
    return {};
  }
  return {run->status.code.value_or(-1), run->stdout_bytes, run->stderr_bytes};
}

// The whole standard output must be one JSON value: the thumbnail probe allows nothing else.
Json whole_output(const OneShot& run) {
  // Strict parsing of the complete text makes a stray log line before or after the value fail the
  // test. The null value returned then lets the test go on to its own checks.
  auto value = parse_json_strict(run.out);
  EXPECT_TRUE(value) << run.out;
  return value ? *value : Json();
}

TEST(OneShotModes, SourceQualityOfALocalVideo) {
  const auto run = run_worker({"--input-path", loud_fixture_video().string(), "--probe-source-quality", "--ffprobe", "ffprobe"});
  ASSERT_EQ(run.code, 0) << run.err;
  const Json answer = whole_output(run);
  EXPECT_EQ(answer["width"], 320);
  EXPECT_EQ(answer["height"], 240);
  EXPECT_EQ(answer["quality"], "240p");
  EXPECT_EQ(answer["is_live"], false);
  // The length is compared with a margin, since a container's duration need not be an exact number
  // of seconds; 39.8 to 40.2 passes.
  EXPECT_NEAR(answer["duration"].get<double>(), 40.0, 0.2);
}

TEST(OneShotModes, FailuresAreMessagesOnStandardError) {
  TempDir dir;
  // The name ends in .mp4 but the content is text, so the refusal has to come from reading the
  // file and not from its extension.
  const fs::path not_video = dir.write_file("notes.mp4", "plain text, no video");
  const fs::path bin = dir.make_dir("bin");
  struct Case {
    std::string name;
    std::vector<std::string> args;
    int code;
    // A part of the message is enough, which allows for text that varies: "The source video does
    // not exist: " stops just before the path of the temporary folder.
    std::string message_part;
  };
  // The codes fall into two groups: 1 where the mode was understood but its source was refused,
  // and 2 where the command line itself cannot be run, through an unknown flag, a missing job id
  // or a mode that is not available.
  const std::vector<Case> cases = {
      {"not a video", {"--input-path", not_video.string(), "--probe-source-quality", "--ffprobe", "ffprobe"}, 1,
       "The file is not a readable video"},
      {"missing", {"--input-path", (dir.path() / "gone.mp4").string(), "--probe-source-quality"}, 1,
       "The source video does not exist: "},
      {"address without yt-dlp", {"--url", "https://video.example.test/v", "--probe-source-quality", "--ffprobe", "ffprobe"}, 1,
       "yt-dlp, which is not installed"},
      {"playlist of no address", {"--resolve-playlist", "ftp://example.test/list"}, 1, "Invalid or unsupported playlist URL."},
      {"thumbnail of no video", {"--local-thumbnail", not_video.string(), "--thumbnail-dest", (dir.path() / "t.jpg").string()}, 1,
       "The file is not a readable video"},
      {"mode of a later version", {"--multistream-compatibility", "--diagnostics-path", dir.path().string(), "--ffmpeg", "ffmpeg"}, 2,
       "The worker mode --multistream-compatibility is not available in this worker version."},
      {"unknown flag", {"--frobnicate"}, 2, "Unknown argument: --frobnicate"},
      {"clip job without id", {"--input-path", not_video.string()}, 2, "A clip job needs --job-id."},
  };
  // These checks do not stop the loop, so one run reports all the failing cases; the case name in
  // each message tells them apart.
  for (const auto& c : cases) {
    const auto run = run_worker(c.args, {{"PATH", bin.string() + ":/usr/bin:/bin"}});
    EXPECT_EQ(run.code, c.code) << c.name;
    EXPECT_NE(run.err.find(c.message_part), std::string::npos) << c.name << ": " << run.err;
    EXPECT_EQ(run.out, "") << c.name;
  }
  // Checked after the loop, when the refused thumbnail case has run: a failure must not leave a
  // file at the destination.
  EXPECT_FALSE(fs::exists(dir.path() / "t.jpg"));
}

TEST(OneShotModes, PlaylistOfASingleAddress) {
  TempDir dir;
  const fs::path bin = dir.make_dir("bin");  // no yt-dlp
  // The PATH is nothing but the empty folder, so a single address has to resolve without the
  // download tool. With no title to ask for, the last part of the address serves:
  // /talks/opening-keynote becomes "opening-keynote".
  const auto run = run_worker({"--resolve-playlist", "https://video.example.test/talks/opening-keynote"},
                              {{"PATH", bin.string()}});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(whole_output(run),
            Json::parse(R"([{"title":"opening-keynote","url":"https://video.example.test/talks/opening-keynote"}])"));
}

TEST(OneShotModes, LocalThumbnailIsAJpegAtTheGivenPlace) {
  TempDir dir;
  // Neither cache nor thumbnails exists in the fresh folder, so the worker has to create both
  // before it can write the picture.
  const fs::path dest = dir.path() / "cache" / "thumbnails" / "9f3a.preview.jpg";
  const auto run = run_worker({"--local-thumbnail", loud_fixture_video().string(), "--thumbnail-dest", dest.string()});
  ASSERT_EQ(run.code, 0) << run.err;
  // The extra parentheses keep the commas inside the braces from being read as further macro
  // arguments.
  EXPECT_EQ(whole_output(run), (Json{{"thumbnail_path", dest.string()}}));
  auto facts = probe(dest);
  ASSERT_TRUE(facts);
  // A JPEG picture is reported by FFmpeg's tools as a video stream with the codec mjpeg, which
  // proves the format from the content and not from the .jpg name.
  EXPECT_EQ(facts->video_codec, "mjpeg");
  EXPECT_EQ(facts->width, 320);
  // Nothing but the thumbnail is left in its folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dest.parent_path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace tarvoni::testing
