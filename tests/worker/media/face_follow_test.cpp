// The face follower on a talk made of real pictures and footage (tests/fixtures/faces/README.md):
// faces sampled as a clip job samples them and the crop path planned from them keep the main
// face in the portrait crop while it turns, is lost for a while, and a smaller face sits behind.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iostream>

#include "worker/common/tool_runner.hpp"
#include "worker/media/face_detection.hpp"
#include "worker/media/framing.hpp"

namespace tarvoni::worker {
namespace {

namespace fs = std::filesystem;

const fs::path kTalk = fs::path(TARVONI_SOURCE_DIR) / "tests/fixtures/faces/talk-turn-background-face-528p.mp4";
constexpr int kWidth = 720;
constexpr int kHeight = 528;

// Where the main face is (its middle across and its width, source px) at a sampled moment.
struct MainFace {
  double time;
  double centre;
  double width;
};

// Samples are 4 a second from 0. The first shot: the woman in front (the man behind her, at
// 460-515 px, is not the main face). Then the speaker on the left, tilted from 5.8 s to 8.05 s,
// hidden from 9.55 s to 10.55 s (those moments and the ones at their edges are left out), and a
// smaller face on the right from 4.8 s.
std::vector<MainFace> main_faces() {
  std::vector<MainFace> faces = {
      {0.00, 287, 152}, {0.25, 323, 170}, {0.50, 363, 182}, {0.75, 357, 174}, {1.00, 347, 179}, {1.25, 312, 151},
      {1.50, 304, 143}, {1.75, 309, 156}, {2.00, 310, 170}, {2.25, 310, 189}, {2.50, 300, 177}, {2.75, 307, 182},
      {3.00, 352, 146}, {3.25, 345, 150}, {3.50, 345, 150}, {3.75, 316, 147}};
  for (double t = 4.0; t < 11.6; t += 0.25) {
    if (t < 5.8) faces.push_back({t, 210, 122});
    else if (t < 8.05) faces.push_back({t, 245, 110});
    else if (t < 9.45) faces.push_back({t, 197, 122});
    else if (t > 10.6) faces.push_back({t, 213, 122});
  }
  return faces;
}

double x_at(const std::vector<CropKey>& keys, double time) {
  if (time <= keys.front().time) return keys.front().x;
  for (std::size_t i = 1; i < keys.size(); ++i)
    if (time <= keys[i].time)
      return keys[i - 1].x + (keys[i].x - keys[i - 1].x) * (time - keys[i - 1].time) / (keys[i].time - keys[i - 1].time);
  return keys.back().x;
}

TEST(FaceFollow, TheCropKeepsTheMainFaceThroughTurnsMissesAndABackgroundFace) {
  const auto cascade = find_face_cascade();
  ASSERT_TRUE(cascade) << cascade.error();
  auto detector = FaceDetector::load(*cascade);
  ASSERT_TRUE(detector) << detector.error();
  ToolRunner runner;
  SamplingRequest request;
  request.source = kTalk.string();
  request.source_width = kWidth;
  request.source_height = kHeight;
  request.duration = 11.8;
  request.per_second = 4;
  const auto samples = sample_faces(runner, "ffmpeg", *detector, request);
  ASSERT_TRUE(samples) << samples.error();
  ASSERT_GE(samples->size(), 46u);

  const CropSize crop = crop_size(kWidth, kHeight, {9, 16, "tiktok"}, 1);
  const auto keys = plan_crop_path(*samples, kWidth, kHeight, crop);
  ASSERT_FALSE(keys.empty());

  // A face counts as inside when at least 80 % of its width is.
  int inside = 0;
  const auto faces = main_faces();
  std::string missed;
  for (const auto& face : faces) {
    const double left = x_at(keys, face.time);
    const double shown = std::min(left + crop.width, face.centre + face.width / 2) - std::max(left, face.centre - face.width / 2);
    if (shown >= 0.8 * face.width) ++inside;
    else missed += " " + display_to_string(face.time) + " s (crop at " + display_to_string(left) + ")";
  }
  const double share = static_cast<double>(inside) / static_cast<double>(faces.size());
  std::cout << "main face inside the crop in " << inside << " of " << faces.size() << " sampled frames\n";
  EXPECT_GE(share, 0.9) << "missed at" << missed;

  // Smooth: the crop never moves faster than the source's width in a second.
  for (std::size_t i = 1; i < keys.size(); ++i) {
    const double dt = keys[i].time - keys[i - 1].time;
    ASSERT_GT(dt, 0);
    EXPECT_LE(std::abs(keys[i].x - keys[i - 1].x) / dt, kWidth) << "at " << keys[i].time << " s";
  }
}

}  // namespace
}  // namespace tarvoni::worker
