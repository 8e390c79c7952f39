// The first look at a source: the sound levels and the face scan taken from one decode must be
// what the two separate runs of ffmpeg give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "worker/media/source_scan.hpp"
#include "worker/worker_harness.hpp"

namespace tarvoni::worker {
namespace {

TEST(SourceScan, OneDecodeGivesTheLevelsAndFacesOfTheSeparateRuns) {
  // One detector serves both videos and both ways of scanning, so a difference in the results
  // cannot come from a different cascade.
  auto detector = FaceDetector::load(find_face_cascade().value());
  ASSERT_TRUE(detector) << detector.error();
  struct Case {
    std::filesystem::path video;
    int width, height;
    double duration;
    bool faces_expected;
  };
  // One video without faces and one with them, so that both outcomes of the face scan are
  // compared. The sizes and durations are written by hand and go into the request, so they have to
  // match the fixtures.
  for (const Case& c : {Case{testing::loud_fixture_video(), 320, 240, 40, false},
                        Case{testing::moving_face_video(), 960, 540, 8, true}}) {
    SCOPED_TRACE(c.video.string());
    SamplingRequest request;
    request.source = c.video.string();
    request.source_width = c.width;
    request.source_height = c.height;
    request.duration = c.duration;
    request.per_second = 2;
    ToolRunner runner;
    // Starts below zero so that a first report of 0 passes; after that the progress may stand
    // still but not go back.
    double last_progress = -1;
    auto together = scan_source(runner, "ffmpeg", &*detector, request, true, [&](double done) {
      EXPECT_GE(done, last_progress);
      last_progress = done;
    });
    ASSERT_TRUE(together) << together.error();
    auto sound = measure_loudness(runner, "ffmpeg", request.source, {});
    ASSERT_TRUE(sound) << sound.error();
    auto faces = sample_faces(runner, "ffmpeg", *detector, request);
    ASSERT_TRUE(faces) << faces.error();

    // The levels are compared exactly, with no tolerance: sharing the decode must not change a
    // single value.
    EXPECT_EQ(together->track.levels, sound->levels);
    // Keeps two empty tracks from passing as equal. At ten levels a second the 40 s video gives
    // about 400, and more than 360 are asked for.
    EXPECT_GT(together->track.levels.size(), static_cast<std::size_t>(c.duration * 9));
    // Stops the test here if the counts differ, since the loop below indexes both lists by the
    // same number.
    ASSERT_EQ(together->faces.size(), faces->size());
    int with_face = 0;
    for (std::size_t i = 0; i < faces->size(); ++i) {
      EXPECT_EQ(together->faces[i].time, (*faces)[i].time);
      EXPECT_EQ(together->faces[i].faces.size(), (*faces)[i].faces.size()) << "sample " << i;
      with_face += !together->faces[i].faces.empty();
    }
    // Without this, two scans that both missed the moving face would agree and pass.
    EXPECT_EQ(with_face > 0, c.faces_expected);
    EXPECT_GT(last_progress, 0.9);
  }
}

// Samples a quarter second apart follow the faces they had near their places; a face that comes
// into the picture is still found within the two seconds between searches of the whole picture.
TEST(FaceSampling, AFaceThatAppearsIsFoundWhileTheFirstIsFollowed) {
  auto detector = FaceDetector::load(find_face_cascade().value());
  ASSERT_TRUE(detector) << detector.error();
  // Two copies of one photo, 270 px wide. The first drifts right at 20 px a second from x = 20;
  // the second stands at x = 960 - 270 - 20 = 670 and shows from 2.9 s on.
  const auto video = testing::generated_video(
      "face-joins-6s.mp4", {"-f",
                            "lavfi",
                            "-i",
                            "color=c=0x2E7D32:s=960x540:r=25:d=6",
                            "-loop",
                            "1",
                            "-framerate",
                            "25",
                            "-i",
                            testing::face_photo().string(),
                            "-filter_complex",
                            "[1:v]scale=270:270,split[a][b];[0:v][a]overlay=x='20+20*t':y=(H-h)/2:shortest=1[one];"
                            "[one][b]overlay=x=W-w-20:y=(H-h)/2:enable='gte(t,2.9)',format=yuv420p[v]",
                            "-map",
                            "[v]",
                            "-t",
                            "6",
                            "-c:v",
                            "libx264",
                            "-preset",
                            "ultrafast"});
  SamplingRequest request;
  request.source = video.string();
  request.source_width = 960;
  request.source_height = 540;
  request.duration = 6;
  // Four samples a second over 6 s make the 24 expected below; the first face moves only 5 px from
  // one to the next.
  request.per_second = 4;
  ToolRunner runner;
  auto samples = sample_faces(runner, "ffmpeg", *detector, request);
  ASSERT_TRUE(samples) << samples.error();
  ASSERT_EQ(samples->size(), 24u);
  int followed = 0;
  for (const auto& sample : *samples) {
    // The drifting face's centre is its left edge plus half its width, 135 px, as a fraction of
    // the 960 px frame: 0.16 at the start and about 0.29 at 6 s. The tolerance of 0.06 is about 58
    // px.
    const bool left = std::any_of(sample.faces.begin(), sample.faces.end(), [&](const FaceBox& f) {
      return std::abs(f.centre_x() - (20 + 20 * sample.time + 135) / 960.0) < 0.06;
    });
    // The second face's centre is at 805 / 960 = 0.84, and the first never comes near 0.75, so the
    // two cannot be confused.
    const bool right =
        std::any_of(sample.faces.begin(), sample.faces.end(), [](const FaceBox& f) { return f.centre_x() > 0.75; });
    followed += left;
    if (sample.time < 2.8) {
      EXPECT_FALSE(right) << "at " << sample.time;
    }
    // The face appears at 2.9 s and a search of the whole picture follows within two seconds, by
    // 4.9 s. Between 2.8 s and 5.0 s either result is accepted.
    if (sample.time >= 5.0) {
      EXPECT_TRUE(right) << "at " << sample.time << ": the new face is not found";
    }
  }
  // Allows the detector to miss the first face in two of the 24 samples.
  EXPECT_GE(followed, 22) << "the first face is lost while it moves";
}

}  // namespace
}  // namespace tarvoni::worker
