#include "worker/clip_job/key_frame_faces.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>
#include <utility>

#include "core/json.hpp"
#include "worker/media/parallel_face_sampling.hpp"

namespace tarvoni::worker {

namespace {

// A stretch of the source decoded in a pass starts this far (seconds) before its first picture
// searched, so that picture is the key frame a pass over the whole source would show there: on a
// source with a key frame at least this often. On one with fewer, the first pictures of a stretch
// may show its next key frame instead, and a stretch without any is decoded in full.
constexpr double kStretchLeadIn = 10;
// Pictures searched closer than this (seconds) are decoded in one stretch.
constexpr double kStretchJoin = 20;

// One stretch of a pass: its sampled pictures from `first` to `last` (numbers on the whole
// source's grid), each searched or not.
struct Stretch {
  std::size_t first = 0;
  std::size_t last = 0;
};

// The number on the whole source's grid of the picture sampled at `time`.
std::size_t picture_at(double time, double step) {
  return static_cast<std::size_t>(std::max(0L, std::lround(time / step)));
}

// The faces of the pictures `wanted` (sorted) among those `found`, put in their place in `samples`.
void keep_wanted(std::vector<FaceSample>& found, const std::vector<std::size_t>& wanted, double step,
                 std::vector<FaceSample>& samples) {
  for (FaceSample& sample : found) {
    const std::size_t picture = picture_at(sample.time, step);
    if (picture < samples.size() && std::ranges::binary_search(wanted, picture))
      samples[picture].faces = std::move(sample.faces);
  }
}

}  // namespace

std::size_t KeyFrameFaces::default_threads() { return std::max(1U, std::thread::hardware_concurrency() / 2); }

KeyFrameFaces::KeyFrameFaces(ToolRunner& runner, std::string ffmpeg, const FaceDetector& detector, SamplingRequest scan,
                             std::function<void(double)> on_progress, std::size_t threads)
    : runner_(runner),
      ffmpeg_(std::move(ffmpeg)),
      detector_(detector),
      detectors_(std::make_unique<DetectorPerThread>(detector, std::max<std::size_t>(1, threads))),
      scan_(std::move(scan)),
      on_progress_(std::move(on_progress)) {
  scan_.start = 0;
  const double step = 1.0 / scan_.per_second;
  for (std::size_t n = 0; static_cast<double>(n) * step < scan_.duration - 1e-6; ++n)
    samples_.push_back({static_cast<double>(n) * step, {}});
  searched_.assign(samples_.size(), false);
}

KeyFrameFaces::~KeyFrameFaces() = default;

std::size_t KeyFrameFaces::picture_of(std::size_t second) const {
  // The last picture sampled at or before the second's end: at times n / per_second.
  const double next = static_cast<double>(second + 1) * scan_.per_second;
  return static_cast<std::size_t>(std::max(1.0, std::ceil(next - 1e-9))) - 1;
}

FaceSearch KeyFrameFaces::searching() {
  return [this](const std::vector<std::size_t>& seconds) { return search(seconds); };
}

Result<std::vector<double>> KeyFrameFaces::search(const std::vector<std::size_t>& seconds) {
  std::vector<std::size_t> wanted;
  for (std::size_t second : seconds) {
    const std::size_t picture = picture_of(second);
    if (picture < samples_.size() && !searched_[picture]) wanted.push_back(picture);
  }
  std::ranges::sort(wanted);
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  if (!wanted.empty()) {
    TRY_STATUS(search_pictures(wanted, scan_.key_frames_only));
    for (std::size_t picture : wanted) searched_[picture] = true;
  }
  std::vector<double> faces(static_cast<std::size_t>(std::ceil(scan_.duration)) + 1, 0.0);
  for (std::size_t second = 0; second < faces.size(); ++second) {
    const std::size_t picture = picture_of(second);
    faces[second] = picture < samples_.size() && !samples_[picture].faces.empty() ? 1.0 : 0.0;
  }
  return faces;
}

Status KeyFrameFaces::search_pictures(const std::vector<std::size_t>& wanted, bool key_frames_only) {
  const double step = 1.0 / scan_.per_second;
  const auto lead_in = static_cast<std::size_t>(std::ceil(kStretchLeadIn / step));
  const auto join = static_cast<std::size_t>(std::ceil(kStretchJoin / step));
  std::vector<Stretch> stretches;
  for (std::size_t picture : wanted) {
    if (!stretches.empty() && picture <= stretches.back().last + join)
      stretches.back().last = picture;
    else
      stretches.push_back({picture > lead_in ? picture - lead_in : 0, picture});
  }
  // One decode of all the stretches: each its own input, seeked to its start, sampled on the
  // whole source's grid (its start is a picture's time), padded to its exact number of pictures,
  // and joined, so the pictures arrive stretch after stretch in a known number.
  const auto [width, height] = sampling_size(scan_.source_width, scan_.source_height);
  if (width <= 0 || height <= 0) return fail("Ukuran video tidak diketahui; wajah tidak dapat dicari.");
  std::vector<std::string> command = {ffmpeg_, "-hide_banner", "-nostdin", "-v", "error"};
  std::string graph;
  std::vector<SamplingRequest> parts;
  std::size_t pictures = 0;
  std::vector<std::size_t> sizes;  // pictures a stretch
  for (std::size_t k = 0; k < stretches.size(); ++k) {
    const Stretch& stretch = stretches[k];
    const std::size_t count = stretch.last - stretch.first + 1;
    sizes.push_back(count);
    SamplingRequest& part = parts.emplace_back(scan_);
    part.start = static_cast<double>(stretch.first) * step;
    part.duration = static_cast<double>(count) * step;
    part.search_at = [&wanted, step](double time) {
      return std::ranges::binary_search(wanted, picture_at(time, step));
    };
    command.insert(command.end(),
                   {"-threads", "1", "-skip_loop_filter", "all", "-skip_frame", key_frames_only ? "nokey" : "default"});
    if (part.start > 0) command.insert(command.end(), {"-ss", display_to_string(part.start)});
    command.insert(command.end(), {"-t", display_to_string(part.duration), "-i", scan_.source});
    graph += "[" + std::to_string(k) + ":v:0]fps=" + display_to_string(scan_.per_second) +
             ":start_time=0,scale=" + std::to_string(width) + ":" + std::to_string(height) +
             ":flags=area,format=gray,tpad=stop=-1:stop_mode=clone,trim=end_frame=" + std::to_string(count) +
             ",setpts=N/FRAME_RATE/TB[s" + std::to_string(k) + "];";
    pictures += count;
  }
  for (std::size_t k = 0; k < stretches.size(); ++k) graph += "[s" + std::to_string(k) + "]";
  graph += "concat=n=" + std::to_string(stretches.size()) + ":v=1:a=0[faces]";
  command.insert(command.end(), {"-filter_complex", graph, "-map", "[faces]", "-an", "-sn", "-dn", "-f", "rawvideo",
                                 "-pix_fmt", "gray", "pipe:1"});

  const std::size_t frame_bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::size_t received = 0;                    // bytes
  std::vector<std::vector<FaceSample>> found;  // a stretch's
  {
    // The stretches are searched side by side as the decode gives them.
    ParallelFaceSampling searches(std::move(parts), *detectors_, [this] { return runner_.cancelled(); });
    auto run = TRY(runner_.run_raw(command, [&](std::string_view bytes) {
      while (!bytes.empty()) {
        const std::size_t picture = received / frame_bytes;
        if (picture >= pictures) break;
        // The stretch this picture belongs to, and where its bytes end.
        std::size_t k = 0, stretch_end = sizes[0];
        while (stretch_end <= picture) stretch_end += sizes[++k];
        const std::size_t part = std::min(bytes.size(), stretch_end * frame_bytes - received);
        searches.feed(k, bytes.substr(0, part));
        received += part;
        bytes.remove_prefix(part);
      }
      if (on_progress_) on_progress_(static_cast<double>(received) / static_cast<double>(pictures * frame_bytes));
    }));
    if (!run.status.success())
      return fail("ffmpeg tidak dapat membaca gambar video" + error_tail_suffix(run.stderr_tail) + ".");
    if (received == pictures * frame_bytes) found = TRY(searches.finish());
  }
  // A stretch without a key frame gives no picture (a still source has few of them): its frames
  // are all decoded then, and should that fail too, the whole source is.
  if (received != pictures * frame_bytes)
    return key_frames_only ? search_pictures(wanted, false) : search_whole_source(wanted);
  for (std::vector<FaceSample>& stretch : found) keep_wanted(stretch, wanted, step, samples_);
  return {};
}

Status KeyFrameFaces::search_whole_source(const std::vector<std::size_t>& wanted) {
  const double step = 1.0 / scan_.per_second;
  SamplingRequest pass = scan_;
  pass.search_at = [&wanted, step](double time) { return std::ranges::binary_search(wanted, picture_at(time, step)); };
  std::vector<FaceSample> found = TRY(sample_faces(runner_, ffmpeg_, detector_, pass, on_progress_));
  // A source with a single key frame, which the rate filter never repeats, is decoded whole.
  if (found.empty() && scan_.key_frames_only) {
    scan_.key_frames_only = pass.key_frames_only = false;
    found = TRY(sample_faces(runner_, ffmpeg_, detector_, pass, on_progress_));
  }
  keep_wanted(found, wanted, step, samples_);
  return {};
}

}  // namespace tarvoni::worker
