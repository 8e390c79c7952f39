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
  const int x1 = std::clamp(static_cast<int>(std::lround((face.x + (1 - kSideMargin) * face.w) * width)), 0, current.cols);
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

Result<MouthMotion> measure_mouth_motion(ToolRunner& runner, const std::string& ffmpeg, const FaceDetector& detector,
                                         const SamplingRequest& request, const std::vector<FaceSample>& samples) {
  // The sampler gives the command of the very frames the faces were found in (frame i is
  // sample i); its detector is not used here.
  const FaceSampler sampler(detector, request);
  if (!sampler.ready()) return fail("Ukuran video tidak diketahui; wajah tidak dapat dicari.");
  const auto [width, height] = sampling_size(request.source_width, request.source_height);
  const auto frame_bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  MouthMotion motion;
  motion.reserve(samples.size());
  cv::Mat previous;
  std::string pending;
  auto run = TRY(runner.run_raw(sampler.command(ffmpeg), [&](std::string_view bytes) {
    pending.append(bytes);
    std::size_t used = 0;
    for (; pending.size() - used >= frame_bytes; used += frame_bytes) {
      if (motion.size() >= samples.size()) continue;
      const cv::Mat grey(height, width, CV_8UC1, pending.data() + used);
      const auto& faces = samples[motion.size()].faces;
      const auto& before = motion.empty() ? faces : samples[motion.size() - 1].faces;
      motion.push_back(previous.empty() ? std::vector<double>(faces.size(), 0.0) : mouth_motion(previous, before, grey, faces));
      grey.copyTo(previous);
    }
    pending.erase(0, used);
  }));
  if (!run.status.success())
    return fail("ffmpeg tidak dapat membaca gambar video" + error_tail_suffix(run.stderr_tail) + ".");
  // Samples past the last decoded frame (a shorter decode) have no motion.
  while (motion.size() < samples.size()) motion.emplace_back(samples[motion.size()].faces.size(), 0.0);
  return motion;
}

MouthMotion mouths_to_choose_by(ToolRunner& runner, const std::string& ffmpeg, const FaceDetector& detector,
                                const SamplingRequest& request, const std::vector<FaceSample>& samples) {
  const bool several = std::any_of(samples.begin(), samples.end(), [](const FaceSample& s) { return s.faces.size() >= 2; });
  if (!several) return {};
  auto mouths = measure_mouth_motion(runner, ffmpeg, detector, request, samples);
  return mouths ? std::move(*mouths) : MouthMotion{};
}

}  // namespace tarvoni::worker
