/*
 * Turns the job's options into encoder settings and an output size. render_settings() picks a row
 * of the quality table and adjusts it by the GPU preset; a short edge left at 0 means "auto" and
 * is settled later from the source by auto_short_edge(). output_size() and source_below_quality()
 * both build on that edge, and encoder_arguments() writes the settings out for ffmpeg.
 */
#include "worker/media/render_settings.hpp"

#include <algorithm>
#include <cmath>

#include "worker/common/json_values.hpp"

namespace tarvoni::worker {

namespace {

// The smallest quality class (720p): "auto" never renders below it, since the platforms refuse or
// shrink smaller clips; a source below it is scaled up.
constexpr int kLowestClass = 720;

}  // namespace

// Halves, rounds, then doubles: 1350.8 becomes 675.4, 675 and 1350, while 0.4 would give 0 and is
// raised to 2.
int even_pixels(double pixels) { return std::max(2, static_cast<int>(std::lround(pixels / 2.0)) * 2); }

RenderSettings render_settings(const Json& options) {
  RenderSettings settings;
  struct Quality {
    const char* name;
    int short_edge;
    int crf;
    int maxrate_kbps;
    int audio_kbps;
  };
  static constexpr Quality kQualities[] = {
      {"720p", 720, 22, 5000, 128},
      {"1080p", 1080, 21, 8000, 160},
      {"2k", 1440, 20, 16000, 192},
      {"4k", 2160, 20, 35000, 192},
  };
  const std::string quality = text_or(options, "render_quality", "auto");
  // A name not in the table, "auto" included, matches no row and leaves the defaults: short edge 0
  // and no rate cap.
  for (const auto& q : kQualities) {
    if (quality != q.name) continue;
    settings.quality = q.name;
    settings.short_edge = q.short_edge;
    settings.crf = q.crf;
    settings.maxrate_kbps = q.maxrate_kbps;
    settings.audio_kbps = q.audio_kbps;
  }
  // Applied after the quality row, since it shifts that row's crf: 1080p has 21, which "quality"
  // makes 19 and "memory" 22. A lower crf means finer pictures and larger files.
  const std::string preset = text_or(options, "gpu_preset", "balanced");
  if (preset == "quality") {
    settings.preset = "fast";
    settings.crf -= 2;
  } else if (preset == "memory") {
    settings.preset = "veryfast";
    settings.crf += 1;
  }
  settings.encoder_requested = text_or(options, "video_encoder", "auto");
  // Only the note changes here; encoder_arguments() names libx264 whatever was requested.
  if (settings.encoder_requested == "nvenc" || settings.encoder_requested == "qsv" ||
      settings.encoder_requested == "amf")
    settings.note =
        "Encoder " + settings.encoder_requested + " tidak tersedia di worker ini; klip dirender dengan libx264 di CPU.";
  return settings;
}

int auto_short_edge(int source_width, int source_height, const OutputRatio& ratio) {
  // The edge the source can fill in the output ratio, as the quality picker counts it.
  const int short_side = std::min(source_width, source_height);
  const int long_side = std::max(source_width, source_height);
  // A 1440x1080 source in 9:16 reaches min(1080, 1440 * 9 / 16 = 810) = 810, so its class is 720.
  // In a wide ratio the product exceeds the long side and the short side decides.
  const int reachable = std::max(
      2,
      std::min(short_side, static_cast<int>(std::floor(static_cast<double>(long_side) * ratio.width / ratio.height))));
  for (const int edge : {2160, 1440, 1080, kLowestClass})
    if (edge <= reachable) return edge;
  // May be below 720: output_size() raises it, while source_below_quality() needs the unraised
  // value to notice the shortfall.
  return reachable;
}

std::pair<int, int> output_size(int source_width, int source_height, const OutputRatio& ratio,
                                const RenderSettings& settings) {
  // A chosen quality is taken as it is, even above what the source fills.
  const int short_edge = settings.short_edge > 0
                             ? settings.short_edge
                             : std::max(kLowestClass, auto_short_edge(source_width, source_height, ratio));
  const double rw = ratio.width;
  const double rh = ratio.height;
  // The short edge is the width in upright and square ratios, the height in wide ones: 1080 gives
  // 1080x1350 in 4:5 and 1920x1080 in 16:9.
  if (rw <= rh) return {even_pixels(short_edge), even_pixels(short_edge * rh / rw)};
  return {even_pixels(short_edge * rw / rh), even_pixels(short_edge)};
}

std::optional<Json> source_below_quality(int source_width, int source_height, const OutputRatio& ratio,
                                         const RenderSettings& settings) {
  if (source_width <= 0 || source_height <= 0) return std::nullopt;
  const int wanted = settings.short_edge > 0 ? settings.short_edge : kLowestClass;
  if (auto_short_edge(source_width, source_height, ratio) >= wanted) return std::nullopt;
  return Json{{"quality", settings.short_edge > 0 ? settings.quality : std::string("720p")},
              {"source_width", source_width},
              {"source_height", source_height}};
}

std::vector<std::string> encoder_arguments(const RenderSettings& settings) {
  std::vector<std::string> args = {
      "-c:v",       "libx264", "-preset",  settings.preset, "-crf", std::to_string(settings.crf),
      "-profile:v", "high",    "-pix_fmt", "yuv420p"};
  // The buffer holds two seconds at the capped rate: 8000k goes with 16000k. Without a cap, crf
  // alone governs the size.
  if (settings.maxrate_kbps > 0)
    args.insert(args.end(), {"-maxrate", std::to_string(settings.maxrate_kbps) + "k", "-bufsize",
                             std::to_string(settings.maxrate_kbps * 2) + "k"});
  args.insert(args.end(),
              {"-c:a", "aac", "-b:a", std::to_string(settings.audio_kbps) + "k", "-movflags", "+faststart"});
  return args;
}

}  // namespace tarvoni::worker
