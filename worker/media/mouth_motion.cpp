#include "worker/media/mouth_motion.hpp"

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace tarvoni::worker {

namespace {

// The part of a face box compared (shares of its width and height): the mouth and chin, in the
// middle of the width, clear of hair and background.
constexpr double kSideMargin = 0.2;
constexpr double kMouthTop = 0.6;
constexpr double kMouthBottom = 0.95;
// The part the head's own motion is read from: eyes, brows and nose, which move with the head
// and not with the jaw.
constexpr double kUpperTop = 0.15;
constexpr double kUpperBottom = 0.55;
// A face measured in the same place in both pictures: it moved by at most this share of its
// width and changed its width by at most kMostGrowth. A face that moves across the picture
// (someone walking by, a head that swings) changes its lower part without speaking.
constexpr double kMostShift = 0.2;
constexpr double kMostGrowth = 0.25;
// The head's shift is looked for this far (a share of the face's width) from where it was, to a
// fraction of a pixel: a seated head sways by a few px, rarely by whole ones.
constexpr double kMostHeadShift = kMostShift;
// The pictures are smoothed this much (px) before they are compared: a part moved by a fraction
// of a pixel is then drawn closely from its neighbours, and the fine grain of a detailed face
// does not read as change.
constexpr double kSmoothing = 1.0;
// The share of the upper part's leftover change taken off the mouth's. Not all of it: a head that
// turns as it speaks changes both parts a lot (its mouth's own motion would be lost), while the
// leftover of a listener's sway is a few grey levels either way.
constexpr double kHeadShare = 0.3;

// The part of `face` (in a picture of `size`) between the given shares of its height, kSideMargin
// in from each side; empty when it is too small to measure.
cv::Rect face_part(const cv::Size& size, const FaceBox& face, double top, double bottom) {
  const double width = size.width;
  const double height = size.height;
  const int x0 = std::clamp(static_cast<int>(std::lround((face.x + kSideMargin * face.w) * width)), 0, size.width);
  const int x1 =
      std::clamp(static_cast<int>(std::lround((face.x + (1 - kSideMargin) * face.w) * width)), 0, size.width);
  const int y0 = std::clamp(static_cast<int>(std::lround((face.y + top * face.h) * height)), 0, size.height);
  const int y1 = std::clamp(static_cast<int>(std::lround((face.y + bottom * face.h) * height)), 0, size.height);
  if (x1 - x0 < 2 || y1 - y0 < 2) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

// The mean change of the grey levels from `part` of `previous` to the same part of `current`
// moved by `shift` (px, fractions drawn between pixels).
double change_at(const cv::Mat& previous, const cv::Mat& current, const cv::Rect& part, const cv::Point2d& shift) {
  cv::Mat moved;
  cv::getRectSubPix(current, part.size(),
                    cv::Point2f(static_cast<float>(part.x + shift.x + (part.width - 1) / 2.0),
                                static_cast<float>(part.y + shift.y + (part.height - 1) / 2.0)),
                    moved, CV_32F);
  cv::Mat before;
  previous(part).convertTo(before, CV_32F);
  return cv::norm(before, moved, cv::NORM_L1) / static_cast<double>(part.area());
}

// Where the least of three scores in a row lies between them: -0.5..0.5 from the middle one.
double between(double left, double middle, double right) {
  const double curve = left - 2 * middle + right;
  return curve <= 0 ? 0 : std::clamp(0.5 * (left - right) / curve, -0.5, 0.5);
}

// How far the head moved between the pictures (px): where the upper part of the face in
// `previous` matches `current` best, within kMostHeadShift of the face's width.
cv::Point2d head_shift(const cv::Mat& previous, const cv::Mat& current, const cv::Rect& upper, const FaceBox& face) {
  const int reach = std::max(1, static_cast<int>(std::lround(kMostHeadShift * face.w * current.cols)));
  const cv::Rect area = cv::Rect(upper.x - reach, upper.y - reach, upper.width + 2 * reach, upper.height + 2 * reach) &
                        cv::Rect(0, 0, current.cols, current.rows);
  if (area.width < upper.width || area.height < upper.height) return {};
  cv::Mat scores;
  cv::matchTemplate(current(area), previous(upper), scores, cv::TM_SQDIFF);
  cv::Point best;
  cv::minMaxLoc(scores, nullptr, nullptr, &best, nullptr);
  auto score = [&](int x, int y) { return static_cast<double>(scores.at<float>(y, x)); };
  double x = best.x;
  double y = best.y;
  if (best.x > 0 && best.x + 1 < scores.cols)
    x += between(score(best.x - 1, best.y), score(best.x, best.y), score(best.x + 1, best.y));
  if (best.y > 0 && best.y + 1 < scores.rows)
    y += between(score(best.x, best.y - 1), score(best.x, best.y), score(best.x, best.y + 1));
  return {area.x + x - upper.x, area.y + y - upper.y};
}

// The mouth's own motion: the change of the mouth part on the face as it moved, less a share of
// the change that is left in the upper part of the face after the same shift (a roll or nod of
// the head, a change of light, the noise of compression change both alike; speech changes the
// mouth). The face is taken as it moved or as it held still, whichever leaves less: a blink
// changes the upper part so much that the shift read from it may be wrong.
double mouth_change(const cv::Mat& previous, const cv::Mat& current, const FaceBox& before) {
  const cv::Rect mouth = face_part(previous.size(), before, kMouthTop, kMouthBottom);
  const cv::Rect upper = face_part(previous.size(), before, kUpperTop, kUpperBottom);
  if (mouth.empty() || upper.empty()) return 0;
  double least = -1;
  for (const cv::Point2d& shift : {cv::Point2d(), head_shift(previous, current, upper, before)}) {
    const double own =
        change_at(previous, current, mouth, shift) - kHeadShare * change_at(previous, current, upper, shift);
    if (least < 0 || own < least) least = std::max(0.0, own);
  }
  return least;
}

// Whether `before` is the same face as `face`, held still between the two pictures.
bool held_still(const FaceBox& before, const FaceBox& face) {
  const double shift = std::hypot(face.centre_x() - before.centre_x(), face.centre_y() - before.centre_y());
  return shift <= kMostShift * face.w && std::abs(face.w - before.w) <= kMostGrowth * face.w;
}

}  // namespace

std::vector<double> mouth_motion(const cv::Mat& previous, const std::vector<FaceBox>& previous_faces,
                                 const cv::Mat& current, const std::vector<FaceBox>& faces) {
  std::vector<double> motion;
  const bool comparable = previous.size() == current.size() && previous.type() == current.type();
  cv::Mat smooth_previous;
  cv::Mat smooth_current;
  if (comparable && !faces.empty() && !previous_faces.empty()) {
    cv::GaussianBlur(previous, smooth_previous, {}, kSmoothing);
    cv::GaussianBlur(current, smooth_current, {}, kSmoothing);
  }
  for (const auto& face : faces) {
    // The same face in the previous picture: the nearest one held still.
    const FaceBox* before = nullptr;
    double nearest = 1e18;
    for (const auto& candidate : previous_faces) {
      const double distance =
          std::hypot(face.centre_x() - candidate.centre_x(), face.centre_y() - candidate.centre_y());
      if (held_still(candidate, face) && distance < nearest) {
        nearest = distance;
        before = &candidate;
      }
    }
    motion.push_back(comparable && before ? mouth_change(smooth_previous, smooth_current, *before) : 0.0);
  }
  return motion;
}

Result<FacesAndMouths> sample_faces_and_mouths(ToolRunner& runner, const std::string& ffmpeg,
                                               const FaceDetector& detector, const SamplingRequest& request) {
  FacesAndMouths sampled;
  cv::Mat previous;
  std::vector<FaceBox> previous_faces;
  auto measure = [&](const cv::Mat& grey, const FaceSample& sample) {
    sampled.mouths.push_back(previous.empty() ? std::vector<double>(sample.faces.size(), 0.0)
                                              : mouth_motion(previous, previous_faces, grey, sample.faces));
    grey.copyTo(previous);
    previous_faces = sample.faces;
  };
  sampled.samples = TRY(sample_faces(runner, ffmpeg, detector, request, {}, measure));
  const bool several = std::any_of(sampled.samples.begin(), sampled.samples.end(),
                                   [](const FaceSample& s) { return s.faces.size() >= 2; });
  if (!several) sampled.mouths.clear();
  return sampled;
}

}  // namespace tarvoni::worker
