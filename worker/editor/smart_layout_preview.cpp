/*
 * Picks a framing layout from the number of faces in sampled frames and draws a picture that
 * explains the choice. The source is a local file, an earlier download or a new one; an earlier
 * result with a matching stamp ends the work there. Otherwise the face samples serve twice: their
 * counts decide the layout, and the fullest one supplies the frame and the crop. Progress goes to
 * the same stream as the answer, so the result line is written only after the analysis returns.
 */
#include "worker/editor/smart_layout_preview.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <opencv2/imgproc.hpp>

#include "core/json.hpp"
#include "core/url.hpp"
#include "platform/atomic_file.hpp"
#include "worker/common/picture_file.hpp"
#include "worker/clip_job/job_options.hpp"
#include "worker/clip_job/prefetch.hpp"
#include "worker/clip_job/source_input.hpp"
#include "worker/media/face_detection.hpp"
#include "worker/media/framing.hpp"
#include "worker/media/media_probe.hpp"
#include "worker/protocol/one_answer.hpp"

namespace tarvoni::worker {

namespace fs = std::filesystem;

namespace {

constexpr int kFrames = 12;

// Each message is one whole line and is flushed at once; otherwise a piped reader would see the
// lines late and in bursts.
void progress(std::FILE* out, int percent, const std::string& message) {
  const std::string line =
      to_compact_json(OrderedJson{{"type", "smart_layout_progress"}, {"progress", percent}, {"message", message}}) +
      "\n";
  std::fwrite(line.data(), 1, line.size(), out);
  std::fflush(out);
}

std::string layout_for(std::size_t faces) {
  if (faces == 0) return "smart_center";
  if (faces == 1) return "single_speaker";
  return "two_speaker_split";
}

// Identifies a source by path, size and modification time, so a file rewritten under the same name
// normally gets a new stamp. Errors do not throw: the failed call's fallback value goes into the
// text.
std::string source_stamp(const fs::path& file) {
  std::error_code error;
  const auto size = fs::file_size(file, error);
  const auto time = fs::last_write_time(file, error).time_since_epoch().count();
  return file.string() + "|" + std::to_string(size) + "|" + std::to_string(time);
}

Result<Json> analyse(const WorkerArguments& args, ToolRunner& runner, std::FILE* out) {
  if (!args.temp_dir || args.temp_dir->empty()) return fail("Folder sementara Smart Layout tidak valid.");
  const fs::path temp_dir = *args.temp_dir;
  const Json options = args.options_json ? parse_json(*args.options_json).value_or(Json::object()) : Json::object();
  const std::string ffmpeg = TRY(resolve_tool(args.ffmpeg, "ffmpeg", "ffmpeg"));
  const std::string ffprobe = TRY(resolve_tool(args.ffprobe, "ffprobe", "ffmpeg"));

  progress(out, 0, "Menyiapkan sumber.");
  SourceFile source;
  if (args.input_path) {
    source = TRY(local_source(*args.input_path));
  } else if (args.url && is_http_url(*args.url)) {
    if (auto cached = prefetched_source(temp_dir, *args.url)) {
      source = *cached;
    } else {
      const std::string downloader = TRY(find_downloader());
      source = TRY(download_source(runner, downloader, *args.url, download_folder_of(temp_dir), ffmpeg, true,
                                   [&](const DownloadProgress& p) {
                                     // The download takes the first 40 points of the whole: 50
                                     // percent is shown as 20. A negative percent is not shown.
                                     if (p.percent >= 0)
                                       progress(out, static_cast<int>(p.percent * 0.4), "Mengunduh video.");
                                   }));
      note_prefetched_source(temp_dir, *args.url, source);
    }
  } else {
    return fail("Smart Layout source tidak valid.");
  }

  const std::string stamp = source_stamp(source.path);
  const fs::path cache = temp_dir / "smart-layout.json";
  if (!args.force) {
    if (auto text = platform::read_file(cache)) {
      // A kept result counts only while its stamp matches and its preview image still exists,
      // since the answer names that file. Otherwise the analysis runs again and replaces it.
      if (auto kept = parse_json(*text); kept && kept->value("stamp", "") == stamp && (*kept)["result"].is_object()) {
        const std::string preview = (*kept)["result"].value("preview_path", "");
        std::error_code error;
        if (fs::is_regular_file(preview, error)) {
          progress(out, 100, "Hasil Smart Layout sebelumnya dipakai.");
          return (*kept)["result"];
        }
      }
    }
  }

  progress(out, 40, "Membaca video.");
  const MediaInfo media = TRY(probe_media(runner, ffprobe, source.path));
  const auto detector = TRY(load_face_detector());
  SamplingRequest request;
  request.source = source.path;
  request.source_width = media.width;
  request.source_height = media.height;
  request.duration = media.duration;
  // Aims at kFrames over the whole length: 60 s gives 0.2 a second. The floor takes over beyond
  // 600 s, so an hour asks for about 72 frames, not 12. A length below 1 s counts as 1, which
  // avoids dividing by zero.
  request.per_second = std::max(0.02, kFrames / std::max(media.duration, 1.0));
  // Key frames are cheaper to decode, but a short source may hold too few of them, so up to 30 s
  // other frames count too.
  request.key_frames_only = media.duration > 30;
  progress(out, 45, "Mencari wajah.");
  auto samples = TRY(sample_faces(runner, ffmpeg, detector, request, [&](double done) {
    progress(out, 45 + static_cast<int>(done * 40), "Mencari wajah.");
  }));
  if (samples.empty()) return fail("Smart Layout analysis gagal: tidak ada gambar yang terbaca.");

  std::vector<std::size_t> counts;
  for (const auto& s : samples) counts.push_back(s.faces.size());
  std::vector<std::size_t> sorted = counts;
  // The median keeps a few odd frames from deciding: 1, 1, 1, 1, 5 gives 1. With an even number of
  // samples it is the upper middle one, so 0, 0, 1, 1 gives 1.
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
  const std::size_t typical = sorted[sorted.size() / 2];
  // Counts of two or more lead to the same layout and so agree: for 1, 2, 2, 3 the typical count
  // is 2, and three of four agree, a confidence of 0.75.
  const auto agreeing = std::count_if(counts.begin(), counts.end(), [&](std::size_t c) {
    return std::min<std::size_t>(c, 2) == std::min<std::size_t>(typical, 2);
  });
  std::string layout = layout_for(typical);
  const std::string asked = options.is_object() ? options.value("smart_layout_layout", "auto") : "auto";
  // The requested name is taken as it is; the face count and confidence still describe what was
  // sampled.
  if (!asked.empty() && asked != "auto") layout = asked;

  // The preview frame: the one with the most faces (the first, among equals).
  const auto best = std::max_element(samples.begin(), samples.end(), [](const FaceSample& a, const FaceSample& b) {
    return a.faces.size() < b.faces.size();
  });
  progress(out, 90, "Membuat gambar pratinjau.");
  std::error_code error;
  fs::create_directories(temp_dir, error);
  const auto [width, height] = sampling_size(media.width, media.height);
  // The frame as raw blue-green-red pixels of the sampling size, straight from ffmpeg's output.
  std::string pixels;
  auto grab = TRY(runner.run_raw(
      {ffmpeg, "-hide_banner", "-nostdin", "-v", "error", "-ss", display_to_string(best->time), "-i", source.path,
       "-frames:v", "1", "-vf", "scale=" + std::to_string(width) + ":" + std::to_string(height), "-pix_fmt", "bgr24",
       "-f", "rawvideo", "pipe:1"},
      [&](std::string_view bytes) { pixels.append(bytes); }));
  cv::Mat picture;
  // The matrix only points into the bytes, so their number must match exactly (320 by 180 needs
  // 172800), and the clone gives the picture memory of its own.
  if (grab.status.success() && pixels.size() == static_cast<std::size_t>(width) * height * 3)
    picture = cv::Mat(height, width, CV_8UC3, pixels.data()).clone();
  if (picture.empty()) return fail("Smart Layout analysis gagal: gambar pratinjau tidak dapat dibuat.");

  const OutputRatio ratio = output_ratio(options);
  const CropSize crop = crop_size(media.width, media.height, ratio, 1);
  // A single sample at time 0 places the crop for this frame alone, so the path's first point is
  // the window.
  const auto path = plan_crop_path({FaceSample{0, best->faces}}, media.width, media.height, crop);
  // The crop is in source pixels and the picture is smaller or equal in scale terms: at 640 from
  // 1920 wide, an x of 600 becomes 200.
  const double sx = static_cast<double>(picture.cols) / media.width;
  const double sy = static_cast<double>(picture.rows) / media.height;
  const cv::Rect window(static_cast<int>(path.front().x * sx), static_cast<int>(path.front().y * sy),
                        static_cast<int>(crop.width * sx), static_cast<int>(crop.height * sy));
  cv::Mat dim = picture * 0.35;
  // Copies the undimmed pixels back inside the crop. Both regions are cut to the picture, because
  // OpenCV throws on one that reaches outside, and their equal size lets the copy write into dim
  // itself.
  picture(window & cv::Rect(0, 0, picture.cols, picture.rows))
      .copyTo(dim(window & cv::Rect(0, 0, picture.cols, picture.rows)));
  // Face boxes are fractions of the frame, so they scale by the picture's size, not by sx and sy.
  for (const auto& face : best->faces)
    cv::rectangle(dim,
                  cv::Rect(static_cast<int>(face.x * picture.cols), static_cast<int>(face.y * picture.rows),
                           static_cast<int>(face.w * picture.cols), static_cast<int>(face.h * picture.rows)),
                  cv::Scalar(87, 255, 217), 2);
  cv::rectangle(dim, window, cv::Scalar(255, 255, 255), 2);
  cv::putText(dim, layout, cv::Point(10, 28), cv::FONT_HERSHEY_SIMPLEX, 0.8, cv::Scalar(255, 255, 255), 2);
  const fs::path preview = temp_dir / "smart-layout-preview.jpg";
  // The image is saved before the cache entry that names it, so a failure here leaves no new entry
  // behind.
  if (!write_jpeg(preview, dim, 95)) return fail("Smart Layout analysis gagal: gambar pratinjau tidak dapat disimpan.");

  auto fraction = [](double v) { return std::round(v * 10000) / 10000; };
  Json result{{"layout", layout},
              {"preview_path", preview.string()},
              {"category", "uncategorized"},
              {"face_count", typical},
              {"confidence", fraction(static_cast<double>(agreeing) / static_cast<double>(counts.size()))},
              {"crop",
               {{"x", fraction(path.front().x / media.width)},
                {"y", fraction(path.front().y / media.height)},
                {"width", fraction(static_cast<double>(crop.width) / media.width)},
                {"height", fraction(static_cast<double>(crop.height) / media.height)}}},
              {"source_width", media.width},
              {"source_height", media.height},
              {"sampled_frames", samples.size()}};
  (void)platform::write_file_atomic(cache, to_compact_json(Json{{"stamp", stamp}, {"result", result}}));
  progress(out, 100, "Smart Layout selesai.");
  return result;
}

}  // namespace

// Exceptions, such as OpenCV's or those for a JSON value of the wrong type, become an ordinary
// refusal on the error stream. In that case no result line follows the progress already printed.
int run_smart_layout_preview(const WorkerArguments& args, ToolRunner& runner, std::FILE* out, std::FILE* err) {
  Result<Json> result = fail("");
  try {
    result = analyse(args, runner, out);
  } catch (const std::exception& error) {
    result = fail(std::string("Smart Layout analysis gagal: ") + error.what());
  }
  if (!result) return print_refusal(err, result.error());
  // The result carries no "type" field, which sets it apart from the progress lines.
  const std::string line = to_compact_json(*result) + "\n";
  std::fwrite(line.data(), 1, line.size(), out);
  std::fflush(out);
  return 0;
}

}  // namespace tarvoni::worker
