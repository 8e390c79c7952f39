// Faces found by the sampler: a small speaker in a large picture (what the sampling size must
// keep), and faces that come and go in a still shot (where a search of the whole picture looks
// only at what changed since the last full one).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "worker/media/face_detection.hpp"
#include "worker/worker_harness.hpp"

namespace tarvoni::worker {
namespace {

namespace fs = std::filesystem;

const fs::path kTalk = fs::path(TARVONI_SOURCE_DIR) / "tests/fixtures/faces/talk-turn-background-face-528p.mp4";

FaceDetector load_detector() {
  auto detector = FaceDetector::load(find_face_cascade().value());
  EXPECT_TRUE(detector) << detector.error();
  return std::move(*detector);
}

std::vector<FaceSample> sample(const FaceDetector& detector, const fs::path& video, int width, int height,
                               double duration, double per_second) {
  ToolRunner runner;
  SamplingRequest request;
  request.source = video.string();
  request.source_width = width;
  request.source_height = height;
  request.duration = duration;
  request.per_second = per_second;
  auto samples = sample_faces(runner, "ffmpeg", detector, request);
  EXPECT_TRUE(samples) << samples.error();
  return samples ? *samples : std::vector<FaceSample>{};
}

// The talk's second shot (from 3.8 s) made small on a grey 1280x720 field: the speaker's face
// (about 120 of 720 px) becomes 64 px, 5 % of the picture's width, its middle near 0.63 across.
// She faces the camera until 2 s in, from 4.25 s to 5.65 s and from 6.8 s on.
TEST(FaceDetection, ASpeakerOfOneTwentiethOfTheWidthIsFound) {
  const fs::path video = testing::generated_video(
      "small-speaker-720p.mp4",
      {"-ss", "3.8", "-i", kTalk.string(), "-f", "lavfi", "-i", "color=c=0x303030:s=1280x720:r=25", "-filter_complex",
       "[0:v]scale=384:-2[s];[1:v][s]overlay=x=700:y=300:shortest=1,format=yuv420p", "-t", "8", "-an", "-c:v",
       "libx264", "-preset", "veryfast", "-crf", "20"});
  const FaceDetector detector = load_detector();
  const auto samples = sample(detector, video, 1280, 720, 8, 4);
  ASSERT_GE(samples.size(), 30u);
  int facing = 0;
  int found = 0;
  for (const auto& s : samples) {
    if (!(s.time < 1.75 || (s.time > 4.5 && s.time < 5.5) || s.time > 7)) continue;
    ++facing;
    for (const auto& face : s.faces)
      if (std::abs(face.centre_x() - 0.63) < 0.03 && face.w < 0.08) {
        ++found;
        break;
      }
  }
  std::cout << "speaker found in " << found << " of " << facing << " frames where she faces the camera\n";
  EXPECT_GE(found, facing * 3 / 4);
}

// A still shot: the face photo on the left all the time, a second one on the right from 2 s, and
// the left one gone from 4 s. Each sample has exactly the faces on screen, where they are.
TEST(FaceDetection, FacesComingAndGoingInAStillShotAreFoundAndDropped) {
  const fs::path video = testing::generated_video(
      "faces-come-and-go-6s-270.mp4", {"-f", "lavfi", "-i", "color=c=0x2E7D32:s=960x540:r=25:d=6", "-loop", "1",
                                       "-framerate", "25", "-i", testing::face_photo().string(), "-filter_complex",
                                       "[1:v]scale=270:270,split[a][b];[0:v][a]overlay=x=60:y=135:enable='lt(t,4)'[l];"
                                       "[l][b]overlay=x=630:y=135:enable='gte(t,2)':shortest=1,format=yuv420p",
                                       "-t", "6", "-c:v", "libx264", "-preset", "ultrafast"});
  const FaceDetector detector = load_detector();
  struct Case {
    double per_second;  // 1: every sample searched apart; 4: followed near the last faces
  };
  for (const Case c : {Case{1}, Case{4}}) {
    SCOPED_TRACE("samples a second: " + std::to_string(c.per_second));
    const auto samples = sample(detector, video, 960, 540, 6, c.per_second);
    ASSERT_GE(samples.size(), static_cast<std::size_t>(5 * c.per_second));
    for (const auto& s : samples) {
      if (std::abs(s.time - 2) < 0.3 || std::abs(s.time - 4) < 0.3) continue;  // the change itself
      const bool left = s.time < 4;
      const bool right = s.time > 2;
      bool found_left = false;
      bool found_right = false;
      for (const auto& face : s.faces) {
        if (std::abs(face.centre_x() - 195.0 / 960) < 0.05)
          found_left = true;
        else if (std::abs(face.centre_x() - 765.0 / 960) < 0.05)
          found_right = true;
        else
          ADD_FAILURE() << "a face where there is none at " << s.time << " s: " << face.centre_x();
      }
      EXPECT_EQ(found_left, left) << "left face at " << s.time << " s";
      EXPECT_EQ(found_right, right) << "right face at " << s.time << " s";
    }
  }
}

}  // namespace
}  // namespace tarvoni::worker
