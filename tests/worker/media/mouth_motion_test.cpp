// The mouth motion the face follower chooses the speaker by: the change in the lower part of a
// face that holds its place, measured on the face as it sways; nothing for a face that moves
// across the picture or has just come.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "worker/media/mouth_motion.hpp"

namespace tarvoni::worker {
namespace {

TEST(FaceMouthMotion, OnlyTheLowerPartOfAFaceThatHoldsItsPlaceCounts) {
  // A detailed picture (grey levels changing over a few px, as a face's do at full contrast) with
  // a face box in the middle (fractions of the frame).
  cv::Mat grain(50, 50, CV_8UC1);
  cv::randu(grain, 0, 256);
  cv::Mat previous;
  cv::resize(grain, previous, {200, 200}, 0, 0, cv::INTER_CUBIC);
  const FaceBox face{0.25, 0.25, 0.5, 0.5};
  // Rows of the picture (px) inside the face: its mouth part lies from 60 % to 95 % of its height.
  auto changed = [&](int top, int bottom) {
    cv::Mat next = previous.clone();
    cv::Mat band = next(cv::Range(top, bottom), cv::Range(70, 130));
    cv::bitwise_not(band, band);
    return next;
  };
  // The picture `from` moved right and down by (dx, dy) px.
  auto moved = [&](double dx, double dy, const cv::Mat& from) {
    cv::Mat next;
    const cv::Matx23d shift(1, 0, dx, 0, 1, dy);
    cv::warpAffine(from, next, shift, from.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    return next;
  };
  struct Case {
    const char* what;
    cv::Mat current;
    std::vector<FaceBox> before;
    FaceBox now;
    bool moves;
    double still_below = 1;  // grey levels, for a mouth that does not move
  };
  const Case cases[] = {
      {"the mouth opens", changed(125, 140), {face}, face, true},
      {"nothing changes", previous.clone(), {face}, face, false},
      {"the eyes blink", changed(75, 95), {face}, face, false},
      // The whole picture 30 px (30 % of the face's width) to the right: the face went across.
      {"the face moves across", moved(30, 0, previous), {face}, {face.x + 0.15, face.y, face.w, face.h}, false},
      // A seated head sways by a few px: the face is found in about the same place, and a
      // picture this detailed changes all over its mouth part when the part is not followed.
      // Less than a tenth of an opening mouth's: a shift of a fraction of a pixel is drawn
      // between pixels, which smooths the picture a little.
      {"the head sways", moved(3, -2, previous), {face}, face, false, 3},
      {"the head sways part of a pixel", moved(3.5, 1.5, previous), {face}, face, false, 3},
      {"the head sways up", moved(-1.3, -2.7, previous), {face}, face, false, 3},
      {"the head sways and the mouth opens", moved(-4, 1, changed(125, 140)), {face}, face, true},
      {"a face that was not there before", changed(125, 140), {}, face, false},
  };
  for (const auto& c : cases) {
    const auto motion = mouth_motion(previous, c.before, c.current, {c.now});
    ASSERT_EQ(motion.size(), 1u) << c.what;
    if (c.moves)
      EXPECT_GT(motion[0], 20) << c.what;
    else
      EXPECT_LT(motion[0], c.still_below) << c.what;
  }
}

}  // namespace
}  // namespace tarvoni::worker
