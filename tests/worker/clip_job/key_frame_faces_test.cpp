#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <vector>

#include "worker/clip_job/job_stages.hpp"
#include "worker/clip_job/key_frame_faces.hpp"
#include "worker/worker_harness.hpp"

namespace tarvoni::testing {
namespace {

using namespace tarvoni::worker;
namespace fs = std::filesystem;

// 160 s at 25 fps with a key frame every 2 s: a talk with faces (tests/fixtures/faces/, looped)
// for the first 10 s of every 20, a plain grey picture for the other 10.
fs::path faces_half_the_time() {
  return generated_video(
      "faces-half-the-time-160s.mp4",
      {"-stream_loop",
       "-1",
       "-i",
       (fs::path(TARVONI_SOURCE_DIR) / "tests/fixtures/faces/talk-turn-background-face-528p.mp4").string(),
       "-f",
       "lavfi",
       "-i",
       "color=c=gray:size=720x528:rate=25:duration=160",
       "-filter_complex",
       "[0:v]trim=duration=160,setpts=PTS-STARTPTS[f];[f][1:v]overlay=enable='gte(mod(t,20),10)'[v]",
       "-map",
       "[v]",
       "-t",
       "160",
       "-an",
       "-c:v",
       "libx264",
       "-preset",
       "ultrafast",
       "-g",
       "50",
       "-pix_fmt",
       "yuv420p"});
}

// The seconds asked are searched in stretches seeked to, round after round: each second reads
// the faces a pass over the whole source's key frames finds there, and a second not asked reads
// none.
TEST(KeyFrameFaces, TheSecondsAskedReadAsAWholePassFindsThemAndTheOthersAsNone) {
  const fs::path video = faces_half_the_time();
  auto detector = FaceDetector::load(find_face_cascade().value());
  ASSERT_TRUE(detector) << detector.error().message();
  SamplingRequest scan;
  scan.source = video.string();
  scan.source_width = 720;
  scan.source_height = 528;
  scan.duration = 160;
  scan.per_second = 0.5;
  scan.key_frames_only = true;
  ToolRunner runner;
  auto whole_samples = sample_faces(runner, "ffmpeg", *detector, scan);
  ASSERT_TRUE(whole_samples) << whole_samples.error().message();
  const std::vector<double> whole = faces_per_second(*whole_samples, scan.duration);

  KeyFrameFaces key_frames(runner, "ffmpeg", *detector, scan);
  // Faces at 3-6 and 44-47 s, none at 51-53 and 131-133 s; then, in a second round, faces at
  // 100-104 s and again some of the first round's seconds.
  const std::vector<std::vector<std::size_t>> rounds = {{3, 4, 5, 6, 44, 45, 46, 47, 51, 52, 53, 131, 132, 133},
                                                        {4, 5, 100, 101, 102, 103, 104}};
  std::vector<double> found;
  for (const auto& seconds : rounds) {
    auto answer = key_frames.search(seconds);
    ASSERT_TRUE(answer) << answer.error().message();
    found = *answer;
  }
  ASSERT_EQ(found.size(), whole.size());
  int with_face = 0, without = 0;
  for (const auto& seconds : rounds)
    for (std::size_t s : seconds) {
      EXPECT_EQ(found[s], whole[s]) << "second " << s;
      with_face += found[s] > 0;
      without += found[s] == 0;
    }
  EXPECT_GT(with_face, 10) << "the talk's faces are found";
  EXPECT_GT(without, 4) << "the grey picture has none";
  for (std::size_t s = 20; s < 30; ++s) EXPECT_EQ(found[s], 0) << "second " << s << " was not asked";
  EXPECT_GT(whole[24], 0) << "a whole pass finds a face there";
  // The analysis file's samples: the whole source's grid, faces only where searched.
  ASSERT_EQ(key_frames.samples().size(), 80u);
  EXPECT_EQ(key_frames.samples()[50].time, 100);
  EXPECT_FALSE(key_frames.samples()[50].faces.empty());
  EXPECT_TRUE(key_frames.samples()[12].faces.empty());
}

// Stretches searched side by side find exactly the faces one thread searching them in turn finds:
// six stretches (the talk's and the grey picture's, some joining seconds of both) on four threads
// and on one, the same samples, box for box.
TEST(KeyFrameFaces, StretchesSearchedSideBySideFindTheFacesOfOneThread) {
  const fs::path video = faces_half_the_time();
  auto detector = FaceDetector::load(find_face_cascade().value());
  ASSERT_TRUE(detector) << detector.error().message();
  SamplingRequest scan;
  scan.source = video.string();
  scan.source_width = 720;
  scan.source_height = 528;
  scan.duration = 160;
  scan.per_second = 0.5;
  scan.key_frames_only = true;
  const std::vector<std::size_t> seconds = {2,  3,  4,  5,  6,  7,   8,   9,   33,  34,  35,  36,  37,  38,
                                            59, 60, 61, 62, 63, 64,  65,  88,  89,  90,  91,  92,  93,  94,
                                            95, 96, 97, 98, 99, 124, 125, 126, 127, 128, 129, 150, 151, 152};
  auto searched = [&](std::size_t threads) {
    ToolRunner runner;
    KeyFrameFaces key_frames(runner, "ffmpeg", *detector, scan, {}, threads);
    auto answer = key_frames.search(seconds);
    EXPECT_TRUE(answer) << answer.error().message();
    return key_frames.samples();
  };
  const std::vector<FaceSample> alone = searched(1);
  const std::vector<FaceSample> side_by_side = searched(4);
  ASSERT_EQ(side_by_side.size(), alone.size());
  int with_face = 0;
  for (std::size_t i = 0; i < alone.size(); ++i) {
    EXPECT_EQ(side_by_side[i].time, alone[i].time);
    ASSERT_EQ(side_by_side[i].faces.size(), alone[i].faces.size()) << "at " << alone[i].time << " s";
    for (std::size_t f = 0; f < alone[i].faces.size(); ++f) {
      const FaceBox& a = alone[i].faces[f];
      const FaceBox& b = side_by_side[i].faces[f];
      EXPECT_TRUE(a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h) << "at " << alone[i].time << " s";
    }
    with_face += !alone[i].faces.empty();
  }
  EXPECT_GT(with_face, 8) << "the talk's faces are found";
}

}  // namespace
}  // namespace tarvoni::testing
