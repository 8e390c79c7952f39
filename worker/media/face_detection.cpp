#include "worker/media/face_detection.hpp"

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

// Pictures are searched at most 640 px wide: the cascade's window is 24 px, and a face is found
// reliably from about 32 px, so a speaker of 5 % of the picture's width (a sixth of a 9:16 crop of
// a 16:9 picture) is still followed. Measured on such a face: found in 32 of 32 frames at 640 px,
// 28 at 560, 21 at 480 and none at 320 (which finds faces from 7.5 % of the width up).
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
constexpr double kWholeSearchSeconds = 1.0;
// A lost face is looked for near its last place for this long (seconds).
constexpr double kRememberLost = 3.0;
// A search of the whole picture in a still shot covers only where the picture changed since the
// last one that covered all of it: blocks of kChangeBlock px whose mean grey level moved by more
// than kChangeLevel (more than a compression's noise), their bounding box widened by kChangeMargin
// of the picture's width on every side (a face reaching into the change is wholly inside). A face
// is found from the pixels around it alone, so the faces outside stay as they were. When the box
// covers more than kChangeAtMost of the picture, or the last full search is kWholeRefreshSeconds
// old, the whole picture is searched again.
constexpr int kChangeBlock = 16;
constexpr double kChangeLevel = 8;
constexpr double kChangeMargin = 0.075;
constexpr double kChangeAtMost = 0.6;
constexpr double kWholeRefreshSeconds = 10;
// Around a face, the search covers its own size on every side, and faces from 2/3 to 3/2 of
// its size.
constexpr double kTrackMargin = 1.0;
constexpr double kTrackSizeRange = 1.5;

double round4(double value) { return std::round(value * 10000.0) / 10000.0; }

// Two finds of one face: each one's middle inside the other's half-size around its middle.
bool same_place(const FaceBox& a, const FaceBox& b) {
  return std::abs(a.centre_x() - b.centre_x()) < std::max(a.w, b.w) / 2 &&
         std::abs(a.centre_y() - b.centre_y()) < std::max(a.h, b.h) / 2;
}

// Where `grey` differs from `before` (same size), widened as the constants above say: the empty
// rectangle when nothing changed, the whole picture when most of it did.
cv::Rect changed_area(const cv::Mat& grey, const cv::Mat& before) {
  const cv::Rect whole(0, 0, grey.cols, grey.rows);
  if (grey.cols < kChangeBlock || grey.rows < kChangeBlock) return whole;
  cv::Mat difference;
  cv::absdiff(grey, before, difference);
  cv::Mat blocks;
  cv::resize(difference, blocks, cv::Size(grey.cols / kChangeBlock, grey.rows / kChangeBlock), 0, 0, cv::INTER_AREA);
  const cv::Rect box = cv::boundingRect(blocks > kChangeLevel);
  if (box.empty()) return {};
  const double block_x = static_cast<double>(grey.cols) / blocks.cols;
  const double block_y = static_cast<double>(grey.rows) / blocks.rows;
  const int margin = cvCeil(kChangeMargin * grey.cols);
  const cv::Rect area =
      whole & cv::Rect(cvFloor(box.x * block_x) - margin, cvFloor(box.y * block_y) - margin,
                       cvCeil(box.width * block_x) + 2 * margin, cvCeil(box.height * block_y) + 2 * margin);
  if (area.area() > kChangeAtMost * whole.area()) return whole;
  return area;
}

void largest_first(std::vector<FaceBox>& faces) {
  std::stable_sort(faces.begin(), faces.end(), [](const FaceBox& a, const FaceBox& b) { return a.area() > b.area(); });
}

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
  detector.cascade_path_ = cascade_path;
  detector.cascade_ = std::make_unique<cv::CascadeClassifier>();
  bool loaded = false;
  try {
    loaded = detector.cascade_->load(cascade_path);
  } catch (const cv::Exception&) {
    loaded = false;
  }
  if (!loaded || detector.cascade_->empty()) return fail("Model deteksi wajah tidak dapat dibaca: " + cascade_path);
  // The profile cascade of the same collection, when it is there: turned heads are found with it.
  const fs::path profile = fs::path(cascade_path).parent_path() / "haarcascade_profileface.xml";
  std::error_code error;
  if (fs::is_regular_file(profile, error)) {
    auto classifier = std::make_unique<cv::CascadeClassifier>();
    try {
      if (classifier->load(profile.string()) && !classifier->empty()) detector.profile_ = std::move(classifier);
    } catch (const cv::Exception&) {
    }
  }
  return detector;
}

Result<FaceDetector> load_face_detector() {
  const std::string cascade = TRY(find_face_cascade());
  return FaceDetector::load(cascade);
}

Result<FaceDetector> FaceDetector::again() const { return load(cascade_path_); }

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
  largest_first(faces);
  return faces;
}

std::optional<FaceBox> FaceDetector::find_near(const cv::Mat& grey, const FaceBox& face) const {
  if (grey.empty() || !cascade_) return std::nullopt;
  const double w = grey.cols;
  const double h = grey.rows;
  const double side = std::max(face.w * w, face.h * h);
  const cv::Rect whole(0, 0, grey.cols, grey.rows);
  const cv::Rect area =
      whole & cv::Rect(cvFloor(face.x * w - side * kTrackMargin), cvFloor(face.y * h - side * kTrackMargin),
                       cvCeil(face.w * w + 2 * side * kTrackMargin), cvCeil(face.h * h + 2 * side * kTrackMargin));
  const int smallest = std::max(kMinFacePixels, cvFloor(side / kTrackSizeRange));
  const int largest = cvCeil(side * kTrackSizeRange);
  if (area.width < smallest || area.height < smallest) return std::nullopt;
  const cv::Mat part = grey(area);
  std::vector<cv::Rect> found;
  cascade_->detectMultiScale(part, found, kScaleStep, 5, 0, cv::Size(smallest, smallest), cv::Size(largest, largest));
  if (found.empty() && profile_) {
    // The profile cascade knows faces turned one way; the mirrored picture gives the other way.
    profile_->detectMultiScale(part, found, kScaleStep, 5, 0, cv::Size(smallest, smallest), cv::Size(largest, largest));
    if (found.empty()) {
      cv::Mat mirrored;
      cv::flip(part, mirrored, 1);
      profile_->detectMultiScale(mirrored, found, kScaleStep, 5, 0, cv::Size(smallest, smallest),
                                 cv::Size(largest, largest));
      for (auto& r : found) r.x = part.cols - r.x - r.width;
    }
  }
  std::optional<FaceBox> nearest;
  double best = 1e18;
  for (const auto& r : found) {
    const FaceBox box{(area.x + r.x) / w, (area.y + r.y) / h, r.width / w, r.height / h};
    const double distance = std::hypot(box.centre_x() - face.centre_x(), box.centre_y() - face.centre_y());
    if (distance < best) {
      best = distance;
      nearest = box;
    }
  }
  return nearest;
}

std::pair<int, int> sampling_size(int source_width, int source_height) {
  if (source_width <= 0 || source_height <= 0) return {0, 0};
  const int width = std::min(kSampleWidth, source_width) / 2 * 2;
  const int height =
      std::max(2, static_cast<int>(std::lround(static_cast<double>(source_height) * width / source_width / 2.0)) * 2);
  return {std::max(2, width), height};
}

FaceSampler::FaceSampler(const FaceDetector& detector, const SamplingRequest& request)
    : detector_(detector),
      request_(request),
      whole_frame_(std::make_unique<cv::Mat>()),
      last_searched_(std::make_unique<cv::Mat>()) {
  std::tie(width_, height_) = sampling_size(request.source_width, request.source_height);
  frame_bytes_ = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  step_ = 1.0 / request.per_second;
  tracking_ = step_ <= kTrackWithin;
}

FaceSampler::~FaceSampler() = default;

std::vector<std::string> FaceSampler::command(const std::string& ffmpeg) const {
  // Decode no more than the faces need: key frames only for a scan, no deblocking either way. One
  // decoding thread: the search of the pictures keeps pace with it, and more threads only cost
  // more time in all.
  std::vector<std::string> options = {ffmpeg, "-hide_banner", "-nostdin", "-v", "error"};
  options.insert(options.end(), {"-threads", "1", "-skip_loop_filter", "all", "-skip_frame",
                                 request_.key_frames_only ? "nokey" : "default"});
  if (request_.start > 0) options.insert(options.end(), {"-ss", display_to_string(request_.start)});
  options.insert(options.end(), {"-i", request_.source});
  if (request_.duration > 0) options.insert(options.end(), {"-t", display_to_string(request_.duration)});
  // A fixed output rate gives every frame its time from its number alone. Over key frames only,
  // the rate filter repeats the last key frame until the next one.
  const std::string filter = "fps=" + display_to_string(request_.per_second) + ",scale=" + std::to_string(width_) +
                             ":" + std::to_string(height_) + ":flags=area,format=gray";
  options.insert(options.end(), {"-an", "-sn", "-dn", "-map", "0:v:0", "-vf", filter});
  options.insert(options.end(), {"-f", "rawvideo", "-pix_fmt", "gray", "pipe:1"});
  return options;
}

void FaceSampler::feed(std::string_view bytes) {
  pending_.append(bytes);
  std::size_t used = 0;
  while (pending_.size() - used >= frame_bytes_) {
    cv::Mat grey(height_, width_, CV_8UC1, pending_.data() + used);
    FaceSample sample;
    sample.time = request_.start + static_cast<double>(samples_.size()) * step_;
    if (request_.search_at && !request_.search_at(sample.time)) {
      // Not searched: the next frame searched is searched whatever it repeats.
      last_searched_->release();
    } else if (!samples_.empty() && !last_searched_->empty() &&
               cv::norm(grey, *last_searched_, cv::NORM_L1) <
                   kSameFrameDifference * static_cast<double>(frame_bytes_)) {
      sample.faces = samples_.back().faces;
    } else {
      sample.faces = search(grey, sample.time);
      grey.copyTo(*last_searched_);
    }
    if (seen_) seen_(grey, sample);
    samples_.push_back(std::move(sample));
    used += frame_bytes_;
  }
  pending_.erase(0, used);
}

std::vector<FaceBox> FaceSampler::search(const cv::Mat& grey, double time) {
  std::erase_if(lost_, [&](const LostFace& lost) { return time - lost.since > kRememberLost; });
  const std::vector<FaceBox> last = samples_.empty() ? std::vector<FaceBox>() : samples_.back().faces;
  std::vector<FaceBox> faces;
  auto seen = [&](const FaceBox& face) {
    return std::any_of(faces.begin(), faces.end(), [&](const FaceBox& other) { return same_place(face, other); });
  };
  auto add_new = [&](const std::vector<FaceBox>& found) {
    for (const auto& face : found)
      if (!seen(face)) faces.push_back(face);
  };
  // Counted in time, not in searches: the frames of a still shot are not searched at all, and a
  // face that comes into one is found within a second all the same.
  bool whole =
      !tracking_ || last.empty() || !last_whole_search_ || time - *last_whole_search_ >= kWholeSearchSeconds - 1e-6;
  if (whole) faces = search_whole(grey, time);
  std::vector<FaceBox> missing;
  for (const auto& face : last) {
    if (seen(face)) continue;
    if (auto found = detector_.find_near(grey, face))
      add_new({*found});
    else
      missing.push_back(face);
  }
  if (!missing.empty() && !whole) {
    // A face was lost: another may have come in its stead.
    add_new(search_whole(grey, time));
    whole = true;
  }
  for (const auto& lost : lost_) {
    if (seen(lost.face)) continue;
    if (auto found = detector_.find_near(grey, lost.face)) add_new({*found});
  }
  std::erase_if(lost_, [&](const LostFace& lost) { return seen(lost.face); });
  for (const auto& face : missing)
    if (!seen(face)) lost_.push_back({face, time});
  if (whole) last_whole_search_ = time;
  largest_first(faces);
  return faces;
}

std::vector<FaceBox> FaceSampler::search_whole(const cv::Mat& grey, double time) {
  const bool fresh = !whole_frame_->empty() && time - whole_time_ < kWholeRefreshSeconds;
  const cv::Rect whole(0, 0, grey.cols, grey.rows);
  const cv::Rect area = fresh ? changed_area(grey, *whole_frame_) : whole;
  if (area == whole) {
    whole_faces_ = detector_.detect(grey);
    grey.copyTo(*whole_frame_);
    whole_time_ = time;
    return whole_faces_;
  }
  // The faces of the last full search away from the change, and those found in it.
  const double w = grey.cols;
  const double h = grey.rows;
  const cv::Rect2d changed(area.x / w, area.y / h, area.width / w, area.height / h);
  std::vector<FaceBox> faces;
  for (const auto& face : whole_faces_)
    if ((cv::Rect2d(face.x, face.y, face.w, face.h) & changed).area() <= 0) faces.push_back(face);
  if (!area.empty())
    for (const auto& found : detector_.detect(grey(area)))
      faces.push_back({(area.x + found.x * area.width) / w, (area.y + found.y * area.height) / h,
                       found.w * area.width / w, found.h * area.height / h});
  largest_first(faces);
  return faces;
}

double FaceSampler::done() const {
  if (request_.duration <= 0) return 0;
  return std::min(1.0, static_cast<double>(samples_.size()) * step_ / request_.duration);
}

Result<std::vector<FaceSample>> sample_faces(ToolRunner& runner, const std::string& ffmpeg,
                                             const FaceDetector& detector, const SamplingRequest& request,
                                             const std::function<void(double)>& on_progress,
                                             const SampledFrameSeen& on_frame) {
  FaceSampler sampler(detector, request);
  if (!sampler.ready()) return fail("Ukuran video tidak diketahui; wajah tidak dapat dicari.");
  if (on_frame) sampler.on_frame(on_frame);
  auto run = TRY(runner.run_raw(sampler.command(ffmpeg), [&](std::string_view bytes) {
    sampler.feed(bytes);
    if (on_progress && request.duration > 0) on_progress(sampler.done());
  }));
  if (!run.status.success())
    return fail("ffmpeg tidak dapat membaca gambar video" + error_tail_suffix(run.stderr_tail) + ".");
  return sampler.take();
}

Json face_sample_json(const FaceSample& sample) {
  Json faces = Json::array();
  for (const auto& face : sample.faces)
    faces.push_back(Json{{"x", round4(face.x)}, {"y", round4(face.y)}, {"w", round4(face.w)}, {"h", round4(face.h)}});
  return Json{
      {"time", std::round(sample.time * 1000.0) / 1000.0}, {"face_count", sample.faces.size()}, {"faces", faces}};
}

}  // namespace tarvoni::worker
