// The Edit Workspace's framing preview after a re-render: the crop the preview reads for each
// moment is the crop the re-rendered file shows. Where the file's crop stands is measured from
// the file itself: each of its frames, scaled back to the crop's size, is found in the source
// frame of the same moment.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "core/json.hpp"
#include "platform/process.hpp"
#include "support/temp_home.hpp"
#include "worker/media/face_detection.hpp"
#include "worker/worker_harness.hpp"

namespace tarvoni::testing {
namespace {

namespace fs = std::filesystem;

// 10 s of ffmpeg's second test picture at 1280x720 (no two parts of it alike) over which a face
// photo (320 px) travels from the top left to the bottom right, with a tone that is loud (a
// moment to cut) from 1 s to 9 s.
const fs::path& diagonal_face_video() {
  static const fs::path path =
      generated_video("diagonal-face-testsrc-loud-720p-10s.mp4",
                      {"-f",
                       "lavfi",
                       "-i",
                       "testsrc2=s=1280x720:r=25:d=10",
                       "-loop",
                       "1",
                       "-framerate",
                       "25",
                       "-i",
                       face_photo().string(),
                       "-f",
                       "lavfi",
                       "-i",
                       "sine=frequency=300:sample_rate=44100:duration=10",
                       "-filter_complex",
                       "[1:v]scale=320:320[face];"
                       "[0:v][face]overlay=x='(W-w)*t/10':y='(H-h)*t/10':shortest=1,format=yuv420p[v];"
                       "[2:a]volume='if(between(t,1,9),1,0.01)':eval=frame[a]",
                       "-map",
                       "[v]",
                       "-map",
                       "[a]",
                       "-t",
                       "10",
                       "-c:v",
                       "libx264",
                       "-preset",
                       "ultrafast",
                       "-c:a",
                       "aac"});
  return path;
}

// A grey picture of `file` at `seconds`, scaled by ffmpeg to width x height.
cv::Mat grey_picture(const fs::path& file, double seconds, int width, int height) {
  platform::ProcessOptions options;
  options.argv = {"ffmpeg",
                  "-hide_banner",
                  "-nostdin",
                  "-v",
                  "error",
                  "-ss",
                  display_to_string(seconds),
                  "-i",
                  file.string(),
                  "-frames:v",
                  "1",
                  "-vf",
                  "scale=" + std::to_string(width) + ":" + std::to_string(height) + ":flags=area",
                  "-f",
                  "rawvideo",
                  "-pix_fmt",
                  "gray",
                  "-"};
  auto run = platform::run_to_end(options);
  if (!run || run->stdout_bytes.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) return {};
  return cv::Mat(height, width, CV_8UC1, run->stdout_bytes.data()).clone();
}

// The one JSON answer of an editor mode of the worker.
Json worker_answer(const std::vector<std::string>& args) {
  WorkerSession run(args);
  EXPECT_EQ(run.finish(), 0) << run.stderr_text();
  return run.events().size() == 1 ? run.events().front() : Json();
}

TEST(FramingPreview, AfterAReRenderThePreviewShowsTheCropOfTheNewFile) {
  TempDir dir;
  ASSERT_TRUE(worker::find_face_cascade());
  const fs::path source = diagonal_face_video();
  WorkerSession job({"--input-path",
                     source.string(),
                     "--job-id",
                     "job_preview",
                     "--output-dir",
                     (dir.path() / "render").string(),
                     "--temp-dir",
                     (dir.path() / "cache").string(),
                     "--model-dir",
                     (dir.path() / "models").string(),
                     "--ffmpeg",
                     "ffmpeg",
                     "--ffprobe",
                     "ffprobe",
                     "--clip-count",
                     "1",
                     "--clip-duration",
                     "60",
                     "--options-json",
                     R"({"output_preset":"tiktok","timing_mode":"custom","custom_min_duration":5,)"
                     R"("custom_max_duration":5,"framing_mode":"auto","subtitle_mode":"off"})"});
  ASSERT_EQ(job.finish(), 0) << job.stderr_text();
  const Json first = job.of_type("clip_ready").at(0);
  ASSERT_EQ(first["framing_mode"], "face");
  const std::string metadata = job.of_type("metadata_ready").at(0)["metadata_path"];
  const double first_start = first["start"].get<double>();

  // Each re-render moves the start by 2.5 s (the face travels ~120 px a second) and sets a zoom;
  // the second one starts from the first one's record.
  struct Case {
    double start, end;
    const char* zoom;
  };
  auto moved = [](double start) { return start >= 2.5 ? start - 2.5 : start + 2.5; };
  const double a = moved(first_start), b = moved(a);
  const Case cases[] = {{a, a + 5, "1"}, {b, b + 5, "1.5"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("re-render from ") + display_to_string(c.start) + " s, zoom " + c.zoom);
    const Json clip =
        worker_answer({"--adjust-timing", metadata, "--clip-index", "1", "--start", display_to_string(c.start), "--end",
                       display_to_string(c.end), "--crop-zoom", c.zoom, "--ffmpeg", "ffmpeg", "--ffprobe", "ffprobe"});
    ASSERT_TRUE(clip.is_object());
    const fs::path file = clip.value("path", std::string());
    const auto facts = probe(file);
    ASSERT_TRUE(facts);
    const Json track =
        worker_answer({"--clip-effective-framing", metadata, "--clip-index", "1", "--start", display_to_string(c.start),
                       "--end", display_to_string(c.end), "--automation-corrections-file", "/dev/null"});
    ASSERT_TRUE(track.is_object());
    const double fps = track["fps"].get<double>();
    int compared = 0;
    for (double at = 0.4; at < c.end - c.start - 0.3; at += 0.9) {
      const Json& frame = track["frames"].at(static_cast<std::size_t>(std::lround(at * fps)));
      const Json& op = frame["ops"].at(0);
      const int left = op["src"][0].get<int>(), top = op["src"][1].get<int>();
      const int width = op["src"][2].get<int>(), height = op["src"][3].get<int>();
      // With a zoom the page draws the crop around the frame's centre, 42 % down the crop.
      EXPECT_NEAR(frame["tracked"][0].get<double>() * 1280 - width / 2.0, left, 1);
      EXPECT_NEAR(frame["tracked"][1].get<double>() * 720 - height * 0.42, top, 1);
      // Where the file's picture of this moment stands in the source's picture.
      const cv::Mat shown = grey_picture(file, at, width, height);
      const cv::Mat whole = grey_picture(source, c.start + at, 1280, 720);
      ASSERT_FALSE(shown.empty());
      ASSERT_FALSE(whole.empty());
      cv::Mat score;
      cv::matchTemplate(whole, shown, score, cv::TM_SQDIFF_NORMED);
      cv::Point best;
      cv::minMaxLoc(score, nullptr, nullptr, &best);
      EXPECT_LE(std::abs(best.x - left), 0.02 * 1280) << "at " << at << " s: file " << best.x << ", preview " << left;
      EXPECT_LE(std::abs(best.y - top), 0.02 * 720) << "at " << at << " s: file " << best.y << ", preview " << top;
      ++compared;
    }
    EXPECT_GE(compared, 5);
  }
}

}  // namespace
}  // namespace tarvoni::testing
