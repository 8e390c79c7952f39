#include "worker/media/mouth_motion.hpp"

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>

namespace tarvoni::worker {

namespace {

// The part of a face box compared (shares of its width and height): the mouth and chin, in the
// middle of the width, clear of hair and background.
constexpr double kSideMargin = 0.2;
constexpr double kMouthTop = 0.6;
constexpr double kMouthBottom = 0.95;
// A face measured in the same place in both pictures: it moved by at most this share of its
// width and changed its width by at most kMostGrowth. A face that moves across the picture
// (someone walking by, a head that swings) changes its lower part without speaking.
constexpr double kMostShift = 0.2;
constexpr double kMostGrowth = 0.25;

// The mean change of the grey levels in the mouth part of the face.
double mouth_change(const cv::Mat& previous, const cv::Mat& current, const FaceBox& face) {
  const double width = current.cols;
  const double height = current.rows;
  const int x0 = std::clamp(static_cast<int>(std::lround((face.x + kSideMargin * face.w) * width)), 0, current.cols);
  const int x1 =
      std::clamp(static_cast<int>(std::lround((face.x + (1 - kSideMargin) * face.w) * width)), 0, current.cols);
  const int y0 = std::clamp(static_cast<int>(std::lround((face.y + kMouthTop * face.h) * height)), 0, current.rows);
  const int y1 = std::clamp(static_cast<int>(std::lround((face.y + kMouthBottom * face.h) * height)), 0, current.rows);
  if (x1 - x0 < 2 || y1 - y0 < 2) return 0;
  const cv::Rect part(x0, y0, x1 - x0, y1 - y0);
  return cv::norm(previous(part), current(part), cv::NORM_L1) / static_cast<double>(part.area());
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
  for (const auto& face : faces) {
    const bool still = std::any_of(previous_faces.begin(), previous_faces.end(),
                                   [&](const FaceBox& before) { return held_still(before, face); });
    motion.push_back(comparable && still ? mouth_change(previous, current, face) : 0.0);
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
