// bench/face_search: what a face search of a whole sampled picture costs and finds, for the
// worker's detector and for cheaper forms of the search, and how often a clip's crop holds its
// main face.
//
//   face_search <video> [samples a second] [seconds] [rounds] [start]
//     The video sampled as a clip's faces are (at most 640 px wide, grey, N a second from `start`):
//     first the worker's sampler over it (its CPU time a picture, the searches near the last
//     faces and the still-shot rules included), then each form over every sampled picture whole:
//     CPU time a picture (the least of `rounds`) and how many of the detector's own faces it finds
//     again (the same place, a width within a third) and how many others it finds.
//   face_search --crops <metadata.json>
//     For each clip of a result: its span sampled as above, 4 a second from its start, and the
//     largest face of each sample counted inside the crop when at least 80 % of its width is.
//
// Not part of `make test`.
#include <algorithm>
#include <optional>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <iostream>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>
#include <string>
#include <vector>

#include "platform/atomic_file.hpp"
#include "worker/media/face_detection.hpp"
#include "worker/media/framing.hpp"
#include "worker/media/media_probe.hpp"

using namespace tarvoni;
using namespace tarvoni::worker;

namespace {

double cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

bool same_face(const FaceBox& a, const FaceBox& b) {
  return std::abs(a.centre_x() - b.centre_x()) < std::max(a.w, b.w) / 2 &&
         std::abs(a.centre_y() - b.centre_y()) < std::max(a.h, b.h) / 2 && a.w < b.w * 1.34 && b.w < a.w * 1.34;
}

std::shared_ptr<cv::CascadeClassifier> cascade(const std::string& file) {
  auto classifier = std::make_shared<cv::CascadeClassifier>();
  if (!classifier->load(file)) std::cerr << "cannot load " << file << "\n";
  return classifier;
}

std::vector<FaceBox> boxes(const cv::Mat& grey, const std::vector<cv::Rect>& found) {
  std::vector<FaceBox> faces;
  const double w = grey.cols;
  const double h = grey.rows;
  for (const auto& r : found) faces.push_back({r.x / w, r.y / h, r.width / w, r.height / h});
  return faces;
}

using Search = std::function<std::vector<FaceBox>(const cv::Mat&)>;

Search plain(std::shared_ptr<cv::CascadeClassifier> classifier, double scale, int neighbours, int smallest) {
  return [=](const cv::Mat& grey) {
    std::vector<cv::Rect> found;
    classifier->detectMultiScale(grey, found, scale, neighbours, 0, cv::Size(smallest, smallest));
    return boxes(grey, found);
  };
}

// Candidates of a quick cascade, each looked for again by `confirm` around it (its own size on
// every side, sizes from 2/3 to 3/2 of it).
Search confirmed(std::shared_ptr<cv::CascadeClassifier> first, double scale, int neighbours,
                 std::shared_ptr<cv::CascadeClassifier> confirm) {
  return [=](const cv::Mat& grey) {
    std::vector<cv::Rect> candidates;
    first->detectMultiScale(grey, candidates, scale, neighbours, 0, cv::Size(20, 20));
    std::vector<cv::Rect> found;
    const cv::Rect whole(0, 0, grey.cols, grey.rows);
    for (const auto& c : candidates) {
      const int side = std::max(c.width, c.height);
      const cv::Rect area = whole & cv::Rect(c.x - side, c.y - side, c.width + 2 * side, c.height + 2 * side);
      const int smallest = std::max(20, side * 2 / 3);
      const int largest = side * 3 / 2 + 1;
      std::vector<cv::Rect> here;
      confirm->detectMultiScale(grey(area), here, 1.1, 5, 0, cv::Size(smallest, smallest), cv::Size(largest, largest));
      for (auto r : here) {
        r.x += area.x;
        r.y += area.y;
        if (std::none_of(found.begin(), found.end(), [&](const cv::Rect& f) { return (f & r).area() > r.area() / 2; }))
          found.push_back(r);
      }
    }
    return boxes(grey, found);
  };
}

// Faces narrower than `split` px searched in the picture as it is, the wider ones in the picture
// halved: the cascade steps by 2 px of its scaled picture below twice its window's size and by 1
// px above, so in the halved picture faces from `split` to twice its size are looked for at half
// as many places each way.
Search halved(std::shared_ptr<cv::CascadeClassifier> classifier, int split, int neighbours_half) {
  return [=](const cv::Mat& grey) {
    std::vector<cv::Rect> small;
    classifier->detectMultiScale(grey, small, 1.1, 5, 0, cv::Size(20, 20), cv::Size(split - 1, split - 1));
    cv::Mat half;
    cv::resize(grey, half, cv::Size(grey.cols / 2, grey.rows / 2), 0, 0, cv::INTER_AREA);
    std::vector<cv::Rect> large;
    classifier->detectMultiScale(half, large, 1.1, neighbours_half, 0, cv::Size(split / 2, split / 2));
    auto faces = boxes(grey, small);
    for (const auto& face : boxes(half, large))
      if (std::none_of(faces.begin(), faces.end(), [&](const FaceBox& f) { return same_face(f, face); }))
        faces.push_back(face);
    return faces;
  };
}

Result<std::vector<FaceSample>> sampled(ToolRunner& runner, const FaceDetector& detector, const std::string& video,
                                        const MediaInfo& media, double per_second, double start, double seconds,
                                        const SampledFrameSeen& on_frame = {}) {
  SamplingRequest request;
  request.source = video;
  request.source_width = media.width;
  request.source_height = media.height;
  request.start = start;
  request.duration = seconds > 0 ? seconds : media.duration - start;
  request.per_second = per_second;
  return sample_faces(runner, "ffmpeg", detector, request, {}, on_frame);
}

// A video's facts and the worker's face detector, or nothing (said on standard error).
struct OpenedVideo {
  MediaInfo media;
  FaceDetector detector;
};

std::optional<OpenedVideo> opened(ToolRunner& runner, const std::string& video) {
  auto media = probe_media(runner, "ffprobe", video);
  auto detector = FaceDetector::load(find_face_cascade().value());
  if (!media || !detector) {
    std::cerr << (media ? detector.error().message() : media.error().message()) << "\n";
    return std::nullopt;
  }
  return OpenedVideo{std::move(*media), std::move(*detector)};
}

int compare_forms(const std::string& video, double per_second, double seconds, int rounds, double start) {
  ToolRunner runner;
  auto video_opened = opened(runner, video);
  if (!video_opened) return 1;
  const MediaInfo* media = &video_opened->media;
  const FaceDetector* detector = &video_opened->detector;
  std::vector<cv::Mat> pictures;
  const double sampler_start = cpu_seconds();
  auto samples = sampled(runner, *detector, video, *media, per_second, start, seconds,
                         [&](const cv::Mat& grey, const FaceSample&) { pictures.push_back(grey.clone()); });
  const double sampler_cpu = cpu_seconds() - sampler_start;
  if (!samples) {
    std::cerr << samples.error().message() << "\n";
    return 1;
  }
  std::size_t sampled_faces = 0;
  for (const auto& s : *samples) sampled_faces += s.faces.size();
  std::printf("%s: %zu pictures of %dx%d; the sampler %.1f ms CPU a picture (its copies included), %zu faces\n",
              video.c_str(), pictures.size(), pictures.empty() ? 0 : pictures[0].cols,
              pictures.empty() ? 0 : pictures[0].rows, 1000 * sampler_cpu / std::max<std::size_t>(1, pictures.size()),
              sampled_faces);

  const auto haar = cascade("/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml");
  const auto lbp = cascade("/usr/share/opencv4/lbpcascades/lbpcascade_frontalface.xml");
  const auto improved = cascade("/usr/share/opencv4/lbpcascades/lbpcascade_frontalface_improved.xml");
  const std::vector<std::pair<std::string, Search>> forms = {
      {"the detector, whole picture", [&](const cv::Mat& grey) { return detector->detect(grey); }},
      {"Haar, faces from 28 px", plain(haar, 1.1, 5, 28)},
      {"Haar, scale step 1.15", plain(haar, 1.15, 5, 20)},
      {"Haar, scale step 1.2, 3 neighbours", plain(haar, 1.2, 3, 20)},
      {"Haar, from 48 px halved", halved(haar, 48, 5)},
      {"Haar, from 48 px halved, 3 neighbours", halved(haar, 48, 3)},
      {"Haar, from 40 px halved, 3 neighbours", halved(haar, 40, 3)},
      {"LBP, 5 neighbours", plain(lbp, 1.1, 5, 20)},
      {"LBP, 3 neighbours", plain(lbp, 1.1, 3, 20)},
      {"LBP 2 neighbours, Haar around each", confirmed(lbp, 1.1, 2, haar)},
      {"LBP step 1.2 1 neighbour, Haar around", confirmed(lbp, 1.2, 1, haar)},
      {"LBP improved (45 px window)", plain(improved, 1.1, 3, 45)},
  };
  std::vector<std::vector<FaceBox>> reference;
  for (const auto& [name, search] : forms) {
    double best = 1e18;
    std::vector<std::vector<FaceBox>> found(pictures.size());
    for (int round = 0; round < std::max(1, rounds); ++round) {
      const double begun = cpu_seconds();
      for (std::size_t i = 0; i < pictures.size(); ++i) found[i] = search(pictures[i]);
      best = std::min(best, cpu_seconds() - begun);
    }
    if (reference.empty()) reference = found;
    std::size_t faces = 0;
    std::size_t again = 0;
    std::size_t others = 0;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      faces += reference[i].size();
      for (const auto& face : reference[i])
        again += std::any_of(found[i].begin(), found[i].end(), [&](const FaceBox& f) { return same_face(f, face); });
      for (const auto& face : found[i])
        others += std::none_of(reference[i].begin(), reference[i].end(),
                               [&](const FaceBox& f) { return same_face(f, face); });
    }
    std::printf("  %-40s %7.1f ms CPU a picture; the detector's faces found again %zu of %zu, others %zu\n",
                name.c_str(), 1000 * best / std::max<std::size_t>(1, pictures.size()), again, faces, others);
  }
  return 0;
}

// The crop's left edge at `time` (source px), between the keys as the render draws it.
double crop_left_at(const std::vector<CropKey>& keys, double time) {
  if (keys.empty()) return 0;
  if (time <= keys.front().time) return keys.front().x;
  for (std::size_t i = 1; i < keys.size(); ++i)
    if (time <= keys[i].time) {
      const double span = std::max(1e-9, keys[i].time - keys[i - 1].time);
      return keys[i - 1].x + (keys[i].x - keys[i - 1].x) * (time - keys[i - 1].time) / span;
    }
  return keys.back().x;
}

int count_crops(const std::string& metadata_path) {
  auto text = platform::read_regular_file(metadata_path, 64 << 20);
  if (!text) {
    std::cerr << text.error().message() << "\n";
    return 1;
  }
  auto metadata = parse_json_strict(*text);
  if (!metadata || !metadata->is_object()) {
    std::cerr << "not a result's metadata: " << metadata_path << "\n";
    return 1;
  }
  const std::string video = (*metadata)["source_original"].get<std::string>();
  ToolRunner runner;
  auto video_opened = opened(runner, video);
  if (!video_opened) return 1;
  const MediaInfo* media = &video_opened->media;
  const FaceDetector* detector = &video_opened->detector;
  int all = 0;
  int all_inside = 0;
  for (const auto& clip : (*metadata)["clips"]) {
    const double start = clip["start"].get<double>();
    const double end = clip["end"].get<double>();
    const std::string ratio = clip.value("output_ratio", std::string("9:16"));
    const OutputRatio shape{std::stoi(ratio), std::stoi(ratio.substr(ratio.find(':') + 1)), ratio};
    const CropSize crop = crop_size(media->width, media->height, shape, clip.value("crop_zoom", 1.0));
    const auto keys = framing_path_keys(clip.value("framing_path", Json::array()), crop, media->width, media->height);
    auto samples = sampled(runner, *detector, video, *media, 4, start, end - start);
    if (!samples) {
      std::cerr << samples.error().message() << "\n";
      return 1;
    }
    int counted = 0;
    int inside = 0;
    std::string missed;
    for (const auto& sample : *samples) {
      if (sample.faces.empty()) continue;
      const FaceBox& face = sample.faces.front();  // largest first
      const double left = crop_left_at(keys, sample.time - start);
      const double face_left = face.x * media->width;
      const double face_width = face.w * media->width;
      const double shown = std::min(left + crop.width, face_left + face_width) - std::max(left, face_left);
      ++counted;
      if (shown >= 0.8 * face_width)
        ++inside;
      else
        missed += " " + std::to_string(std::lround((sample.time - start) * 100) / 100.0).substr(0, 5) + " s (" +
                  std::to_string(std::lround(std::max(0.0, shown) / face_width * 100)) + " %)";
    }
    std::printf("clip %d, %.2f-%.2f s: the largest face inside the crop in %d of %d samples; not at%s\n",
                clip.value("clip", 0), start, end, inside, counted, missed.c_str());
    all += counted;
    all_inside += inside;
  }
  std::printf("all clips: %d of %d\n", all_inside, all);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--crops") return count_crops(argv[2]);
  if (argc < 2 || argv[1][0] == '-') {
    std::cerr << "usage: face_search <video> [samples a second] [seconds] [rounds] [start]\n"
                 "       face_search --crops <metadata.json>\n";
    return 2;
  }
  return compare_forms(argv[1], argc > 2 ? std::stod(argv[2]) : 4, argc > 3 ? std::stod(argv[3]) : 0,
                       argc > 4 ? std::stoi(argv[4]) : 1, argc > 5 ? std::stod(argv[5]) : 0);
}
