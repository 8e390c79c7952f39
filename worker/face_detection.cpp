#include "worker/face_detection.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

namespace tarvoni::worker {

namespace fs = std::filesystem;

namespace {

// A face of a twenty-fifth of the picture's width (24 px, the cascade's window) is still found.
constexpr int kSampleWidth = 640;
constexpr int kMinFacePixels = 20;
constexpr double kScaleStep = 1.1;
// A frame whose pixels differ from the last searched one by less than this on average (grey
// levels) is the same picture (a key frame repeated by the rate filter, a still): its search is
// skipped. A face moving over a plain field changes more than this.
constexpr double kSameFrameDifference = 0.2;
// Samples this close together (seconds) look for the last sample's faces near where they were,
// in sizes near theirs, which costs a small share of a search of the whole picture; the whole
// picture is searched again every kWholeSearchEvery samples (a new face), and whenever one of
// the faces is not found near its place.
constexpr double kTrackWithin = 0.5;
constexpr int kWholeSearchEvery = 8;
// Around a face, the search covers its own size on every side, and faces from 2/3 to 3/2 of
// its size.
constexpr double kTrackMargin = 1.0;
constexpr double kTrackSizeRange = 1.5;

double round4(double value) { return std::round(value * 10000.0) / 10000.0; }

}  // namespace

Result<std::string> find_face_cascade() {
  std::error_code error;
  if (const char* given = std::getenv("TARVONI_FACE_CASCADE"); given && *given) {
    if (fs::is_regular_file(given, error)) return std::string(given);
    return fail(std::string("Model deteksi wajah tidak ditemukan: ") + given);
  }
  for (const char* candidate : {"/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml",
                                "/usr/share/opencv/haarcascades/haarcascade_frontalface_default.xml"})
    if (fs::is_regular_file(candidate, error)) return std::string(candidate);
  return fail("Model deteksi wajah tidak ditemukan. Pasang paket opencv-data.");
}

Result<FaceDetector> FaceDetector::load(const std::string& cascade_path) {
  FaceDetector detector;
  detector.cascade_ = std::make_unique<cv::CascadeClassifier>();
  bool loaded = false;
  try {
    loaded = detector.cascade_->load(cascade_path);
  } catch (const cv::Exception&) {
    loaded = false;
  }
  if (!loaded || detector.cascade_->empty()) return fail("Model deteksi wajah tidak dapat dibaca: " + cascade_path);
  return detector;
}

FaceDetector::FaceDetector(FaceDetector&&) noexcept = default;
FaceDetector& FaceDetector::operator=(FaceDetector&&) noexcept = default;
FaceDetector::~FaceDetector() = default;

std::vector<FaceBox> FaceDetector::detect(const cv::Mat& grey) const {
  std::vector<FaceBox> faces;
  if (grey.empty() || !cascade_) return faces;
  // No histogram equalisation: over a large even background it washes faces out.
  std::vector<cv::Rect> found;
  cascade_->detectMultiScale(grey, found, kScaleStep, 5, 0, cv::Size(kMinFacePixels, kMinFacePixels));
  const double w = grey.cols;
  const double h = grey.rows;
  for (const auto& r : found) faces.push_back({r.x / w, r.y / h, r.width / w, r.height / h});
  std::stable_sort(faces.begin(), faces.end(), [](const FaceBox& a, const FaceBox& b) { return a.area() > b.area(); });
  return faces;
}

std::optional<std::vector<FaceBox>> FaceDetector::track(const cv::Mat& grey, const std::vector<FaceBox>& last) const {
  if (grey.empty() || !cascade_ || last.empty()) return std::nullopt;
  const double w = grey.cols;
  const double h = grey.rows;
  std::vector<FaceBox> faces;
  for (const auto& face : last) {
    const double side = std::max(face.w * w, face.h * h);
    const cv::Rect whole(0, 0, grey.cols, grey.rows);
    const cv::Rect area = whole & cv::Rect(cvFloor(face.x * w - side * kTrackMargin), cvFloor(face.y * h - side * kTrackMargin),
                                           cvCeil(face.w * w + 2 * side * kTrackMargin),
                                           cvCeil(face.h * h + 2 * side * kTrackMargin));
    const int smallest = std::max(kMinFacePixels, cvFloor(side / kTrackSizeRange));
    const int largest = cvCeil(side * kTrackSizeRange);
    if (area.width < smallest || area.height < smallest) return std::nullopt;
    std::vector<cv::Rect> found;
    cascade_->detectMultiScale(grey(area), found, kScaleStep, 5, 0, cv::Size(smallest, smallest), cv::Size(largest, largest));
    // The one nearest the face's last place, unless another tracked face took it already.
    const cv::Rect* pick = nullptr;
    double nearest = 1e18;
    for (const auto& r : found) {
      const FaceBox box{(area.x + r.x) / w, (area.y + r.y) / h, r.width / w, r.height / h};
      const bool taken = std::any_of(faces.begin(), faces.end(), [&](const FaceBox& other) {
        return std::abs(other.centre_x() - box.centre_x()) < other.w / 2 && std::abs(other.centre_y() - box.centre_y()) < other.h / 2;
      });
      const double distance = std::hypot(box.centre_x() - face.centre_x(), box.centre_y() - face.centre_y());
      if (!taken && distance < nearest) {
        nearest = distance;
        pick = &r;
      }
    }
    if (!pick) return std::nullopt;
    faces.push_back({(area.x + pick->x) / w, (area.y + pick->y) / h, pick->width / w, pick->height / h});
  }
  std::stable_sort(faces.begin(), faces.end(), [](const FaceBox& a, const FaceBox& b) { return a.area() > b.area(); });
  return faces;
}

std::pair<int, int> sampling_size(int source_width, int source_height) {
  if (source_width <= 0 || source_height <= 0) return {0, 0};
  const int width = std::min(kSampleWidth, source_width) / 2 * 2;
  const int height = std::max(2, static_cast<int>(std::lround(static_cast<double>(source_height) * width / source_width / 2.0)) * 2);
  return {std::max(2, width), height};
}

Result<std::vector<FaceSample>> sample_faces(ToolRunner& runner, const std::string& ffmpeg,
                                             const FaceDetector& detector, const SamplingRequest& request,
                                             const std::function<void(double)>& on_progress) {
  const auto [width, height] = sampling_size(request.source_width, request.source_height);
  if (width == 0) return fail("Ukuran video tidak diketahui; wajah tidak dapat dicari.");
  const std::size_t frame_bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);

  std::vector<std::string> argv = {ffmpeg, "-hide_banner", "-nostdin", "-v", "error"};
  // Decode no more than the faces need: key frames only for a scan, no deblocking either way.
  argv.insert(argv.end(), {"-skip_loop_filter", "all", "-skip_frame", request.key_frames_only ? "nokey" : "default"});
  if (request.start > 0) argv.insert(argv.end(), {"-ss", display_to_string(request.start)});
  argv.insert(argv.end(), {"-i", request.source});
  if (request.duration > 0) argv.insert(argv.end(), {"-t", display_to_string(request.duration)});
  // A fixed output rate gives every frame its time from its number alone. Over key frames only,
  // the rate filter repeats the last key frame until the next one.
  const std::string filter = "fps=" + display_to_string(request.per_second) + ",scale=" + std::to_string(width) + ":" +
                             std::to_string(height) + ":flags=area,format=gray";
  argv.insert(argv.end(), {"-an", "-sn", "-dn", "-map", "0:v:0", "-vf", filter});
  argv.insert(argv.end(), {"-f", "rawvideo", "-pix_fmt", "gray", "pipe:1"});

  std::vector<FaceSample> samples;
  cv::Mat last_searched;
  std::string pending;
  std::size_t index = 0;
  const double step = 1.0 / request.per_second;
  const bool tracking = step <= kTrackWithin;
  int since_whole_search = 0;
  auto run = TRY(runner.run_raw(argv, [&](std::string_view bytes) {
    pending.append(bytes);
    std::size_t used = 0;
    while (pending.size() - used >= frame_bytes) {
      cv::Mat grey(height, width, CV_8UC1, pending.data() + used);
      FaceSample sample;
      sample.time = request.start + static_cast<double>(index) * step;
      if (!samples.empty() && !last_searched.empty() && cv::norm(grey, last_searched, cv::NORM_L1) <
                                                             kSameFrameDifference * static_cast<double>(frame_bytes)) {
        sample.faces = samples.back().faces;
      } else {
        std::optional<std::vector<FaceBox>> tracked;
        if (tracking && !samples.empty() && since_whole_search < kWholeSearchEvery)
          tracked = detector.track(grey, samples.back().faces);
        if (tracked) {
          sample.faces = std::move(*tracked);
          ++since_whole_search;
        } else {
          sample.faces = detector.detect(grey);
          since_whole_search = 1;
        }
        grey.copyTo(last_searched);
      }
      samples.push_back(std::move(sample));
      used += frame_bytes;
      ++index;
      if (on_progress && request.duration > 0)
        on_progress(std::min(1.0, static_cast<double>(index) * step / request.duration));
    }
    pending.erase(0, used);
  }));
  if (!run.status.success())
    return fail("ffmpeg tidak dapat membaca gambar video" + error_tail_suffix(run.stderr_tail) + ".");
  return samples;
}

Json face_sample_json(const FaceSample& sample) {
  Json faces = Json::array();
  for (const auto& face : sample.faces)
    faces.push_back(Json{{"x", round4(face.x)}, {"y", round4(face.y)}, {"w", round4(face.w)}, {"h", round4(face.h)}});
  return Json{{"time", std::round(sample.time * 1000.0) / 1000.0}, {"face_count", sample.faces.size()}, {"faces", faces}};
}

}  // namespace tarvoni::worker
