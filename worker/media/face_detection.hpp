#pragma once
// Faces in a source video: frames are sampled a few times a second, scaled down to at most
// 640 px wide and turned grey by ffmpeg (never decoded at full size by us), and searched with
// OpenCV's frontal-face Haar cascade from Debian's opencv-data; a frame that hardly differs from
// the last one searched keeps its faces, and samples a fraction of a second apart look for the
// last faces near where they were, in front or in profile (the profile cascade beside the
// frontal one), searching the whole picture once a second and whenever a face is lost. A face
// lost for a moment (turned away, passed in front of) is looked for near its last place for a
// few seconds. In a still shot, a search of the whole picture looks only where the picture
// changed since the last one that covered all of it; the faces found there elsewhere stay.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "worker/common/tool_runner.hpp"

namespace cv {
class CascadeClassifier;
class Mat;
}  // namespace cv

namespace tarvoni::worker {

// One face as fractions of the frame (0..1): left, top, width, height.
struct FaceBox {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
  double centre_x() const { return x + w / 2; }
  double centre_y() const { return y + h / 2; }
  double area() const { return w * h; }
};

// The faces of one sampled frame, at `time` seconds from the start of the source.
struct FaceSample {
  double time = 0;
  std::vector<FaceBox> faces;
};

// The cascade file: $TARVONI_FACE_CASCADE when set, else the frontal-face cascade that
// opencv-data installs. The message says which package brings it.
Result<std::string> find_face_cascade();

class FaceDetector {
 public:
  static Result<FaceDetector> load(const std::string& cascade_path);
  // A detector of the same cascades, for another thread: a cascade is not safe to use from two
  // threads at once.
  Result<FaceDetector> again() const;
  FaceDetector(FaceDetector&&) noexcept;
  FaceDetector& operator=(FaceDetector&&) noexcept;
  ~FaceDetector();

  // Faces in one 8-bit grey picture, largest first. Faces smaller than 20 px (in a frame of at
  // most 640 px wide) are not looked for.
  std::vector<FaceBox> detect(const cv::Mat& grey) const;

  // A face found again near `face`'s place and in a size near its own, in front or else in
  // profile (either way round): the one nearest its place. A small share of the cost of `detect`.
  std::optional<FaceBox> find_near(const cv::Mat& grey, const FaceBox& face) const;

 private:
  FaceDetector() = default;
  std::string cascade_path_;
  std::unique_ptr<cv::CascadeClassifier> cascade_;
  std::unique_ptr<cv::CascadeClassifier> profile_;  // empty when opencv-data has none beside it
};

// The detector of the cascade find_face_cascade names (with the profile cascade beside it).
Result<FaceDetector> load_face_detector();

struct SamplingRequest {
  std::string source;
  int source_width = 0;  // as displayed
  int source_height = 0;
  double start = 0;              // seconds
  double duration = 0;           // seconds
  double per_second = 4;         // samples a second
  bool key_frames_only = false;  // a quick scan of a whole source: decode key frames only
  // When set, only the frames at times it accepts are searched; the others are taken as showing
  // no face (a scan that needs faces only where something is heard).
  std::function<bool(double)> search_at;
};

// The size frames are scaled to before detection: at most 640 px wide, even sides.
std::pair<int, int> sampling_size(int source_width, int source_height);

// Handed each sampled picture (grey, at the sampling size; valid during the call only) with its
// sample once its faces are known: what else a caller measures from the same decode.
using SampledFrameSeen = std::function<void(const cv::Mat& grey, const FaceSample& sample)>;

// Turns the grey frames ffmpeg writes for a sampling into face samples; for a run of ffmpeg that
// does more than sample faces (sample_faces below is the plain one).
class FaceSampler {
 public:
  FaceSampler(const FaceDetector& detector, const SamplingRequest& request);
  ~FaceSampler();
  bool ready() const { return width_ > 0; }  // false when the source's size is unknown
  // The ffmpeg command that writes the sampled pictures to standard output; a caller may add
  // further outputs of the same decode at its end.
  std::vector<std::string> command(const std::string& ffmpeg) const;
  // Called with every sampled picture from then on.
  void on_frame(SampledFrameSeen seen) { seen_ = std::move(seen); }
  // Bytes of ffmpeg's standard output, in any chunks.
  void feed(std::string_view bytes);
  // The share of the span sampled so far (0..1).
  double done() const;
  std::vector<FaceSample> take() { return std::move(samples_); }

 private:
  const FaceDetector& detector_;
  SamplingRequest request_;
  int width_ = 0;
  int height_ = 0;
  std::size_t frame_bytes_ = 0;
  double step_ = 1;
  bool tracking_ = false;
  std::optional<double> last_whole_search_;  // the time of the last search of the whole picture
  struct LostFace {
    FaceBox face;
    double since = 0;  // seconds from the source's start
  };
  std::vector<LostFace> lost_;  // faces lost lately, looked for near their last place
  std::vector<FaceBox> search(const cv::Mat& grey, double time);
  std::vector<FaceBox> search_whole(const cv::Mat& grey, double time);
  // The last frame searched all over, its faces and its time: what a search of the changed part
  // of a later frame starts from.
  std::unique_ptr<cv::Mat> whole_frame_;
  std::vector<FaceBox> whole_faces_;
  double whole_time_ = 0;
  std::string pending_;
  std::unique_ptr<cv::Mat> last_searched_;  // the last frame searched (a repeat keeps its faces)
  std::vector<FaceSample> samples_;
  SampledFrameSeen seen_;
};

// Runs ffmpeg over the span and the detector over every sampled frame. `on_progress` gets the
// fraction of the span done (0..1); `on_frame` every sampled picture (FaceSampler::on_frame).
Result<std::vector<FaceSample>> sample_faces(ToolRunner& runner, const std::string& ffmpeg,
                                             const FaceDetector& detector, const SamplingRequest& request,
                                             const std::function<void(double)>& on_progress = {},
                                             const SampledFrameSeen& on_frame = {});

// The samples as the analysis file holds them: {"time", "face_count", "faces": [{x, y, w, h}]}.
Json face_sample_json(const FaceSample& sample);

}  // namespace tarvoni::worker
