// The mouth motion the face follower chooses the speaker by: the change in the lower part of a
// face that holds its place; nothing for a face that moves across the picture or has just come.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "worker/media/mouth_motion.hpp"

namespace tarvoni::worker {
namespace {

TEST(FaceMouthMotion, OnlyTheLowerPartOfAFaceThatHoldsItsPlaceCounts) {
  // A textured picture with a face box in the middle (fractions of the frame).
  cv::Mat previous(200, 200, CV_8UC1);
  cv::randu(previous, 0, 256);
  const FaceBox face{0.25, 0.25, 0.5, 0.5};
  // Rows of the picture (px) inside the face: its mouth part lies from 60 % to 95 % of its height.
  auto changed = [&](int top, int bottom) {
    cv::Mat next = previous.clone();
    cv::Mat band = next(cv::Range(top, bottom), cv::Range(70, 130));
    cv::bitwise_not(band, band);
    return next;
  };
  cv::Mat shifted;
  cv::Mat(previous, cv::Rect(0, 0, 170, 200)).copyTo(shifted);
  cv::copyMakeBorder(shifted, shifted, 0, 0, 30, 0, cv::BORDER_REPLICATE);
  struct Case {
    const char* what;
    cv::Mat current;
    std::vector<FaceBox> before;
    FaceBox now;
    bool moves;
  };
  const Case cases[] = {
      {"the mouth opens", changed(125, 140), {face}, face, true},
      {"nothing changes", previous.clone(), {face}, face, false},
      {"the eyes blink", changed(75, 95), {face}, face, false},
      // The whole picture 30 px (30 % of the face's width) to the right: the face went across.
      {"the face moves across", shifted, {face}, {face.x + 0.15, face.y, face.w, face.h}, false},
      {"a face that was not there before", changed(125, 140), {}, face, false},
  };
  for (const auto& c : cases) {
    const auto motion = mouth_motion(previous, c.before, c.current, {c.now});
    ASSERT_EQ(motion.size(), 1u) << c.what;
    if (c.moves)
      EXPECT_GT(motion[0], 20) << c.what;
    else
      EXPECT_LT(motion[0], 1) << c.what;
  }
}

}  // namespace
}  // namespace tarvoni::worker
