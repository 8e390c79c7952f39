#include "worker/media/loudness_normalisation.hpp"

#include <algorithm>
#include <cmath>

#include "core/json.hpp"
#include "worker/media/clip_cutting.hpp"

namespace tarvoni::worker {

namespace {

// loudnorm prints its figures as texts ("-23.51", "-inf").
std::optional<double> figure(const Json& record, const char* key) {
  const auto found = record.find(key);
  if (found == record.end() || !found->is_string()) return std::nullopt;
  const std::string text = found->get<std::string>();
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// How far from the target a limited clip may stay, and how many measures of it are taken at most.
constexpr double kLimitedTolerance = 0.3;
constexpr int kLimitedRounds = 4;

double gain_to_target(double integrated) { return std::min(kLargestLoudnessGainDb, kClipLoudnessLufs - integrated); }

}  // namespace

std::optional<LoudnessMeasure> read_loudness_measure(std::string_view log) {
  const auto open = log.rfind('{');
  const auto close = log.rfind('}');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  auto record = parse_json(std::string(log.substr(open, close - open + 1)));
  if (!record || !record->is_object()) return std::nullopt;
  const auto integrated = figure(*record, "input_i");
  const auto true_peak = figure(*record, "input_tp");
  // Silence measures -inf (or ffmpeg's floor of -70): there is nothing to even out.
  if (!integrated || !true_peak || *integrated <= -70) return std::nullopt;
  return LoudnessMeasure{*integrated, *true_peak};
}

Result<std::optional<LoudnessMeasure>> measure_clip_loudness(ToolRunner& runner, const std::string& ffmpeg,
                                                             const std::string& source, double start, double duration,
                                                             const std::vector<KeptSpan>& kept,
                                                             const std::string& filter) {
  const std::string measure = "loudnorm=I=" + display_to_string(kClipLoudnessLufs) +
                              ":TP=" + display_to_string(kClipTruePeakDb) + ":print_format=json";
  const std::string chain = filter.empty() ? measure : filter + "," + measure;
  std::vector<std::string> argv = {ffmpeg,     "-hide_banner",
                                   "-nostdin", "-nostats",
                                   "-v",       "info",
                                   "-ss",      display_to_string(start),
                                   "-t",       display_to_string(duration),
                                   "-i",       source};
  if (kept.empty())
    argv.insert(argv.end(), {"-map", "0:a:0", "-af", chain});
  else
    argv.insert(argv.end(), {"-filter_complex", joined_sound(kept) + "[ka]" + chain + "[m]", "-map", "[m]"});
  argv.insert(argv.end(), {"-f", "null", "-"});
  auto run = TRY(runner.run(argv));
  if (!run.status.success())
    return fail("ffmpeg gagal mengukur kerasnya suara klip" + error_tail_suffix(run.stderr_tail) + ".");
  return read_loudness_measure(run.stderr_tail);
}

std::string loudness_filter(double gain_db) {
  // The limiter works on four times the samples, so it holds the true peak, not only the samples'.
  const double limit = std::round(std::pow(10.0, kClipTruePeakDb / 20.0) * 1e4) / 1e4;
  return "aresample=192000,volume=" + display_to_string(std::round(gain_db * 100) / 100) +
         "dB,alimiter=limit=" + display_to_string(limit) + ":attack=1:release=50:level=false,aresample=48000";
}

Result<std::optional<std::string>> even_loudness_filter(ToolRunner& runner, const std::string& ffmpeg,
                                                        const std::string& source, double start, double duration,
                                                        const std::vector<KeptSpan>& kept) {
  const auto measured = TRY(measure_clip_loudness(runner, ffmpeg, source, start, duration, kept));
  if (!measured) return std::optional<std::string>();
  double gain = gain_to_target(measured->integrated);
  // The limiter will hold peaks down, and takes loudness with them, the more the higher the gain:
  // what it leaves is measured and the gain raised along the line through the last two measures
  // (the first one is the sound as it is), until the clip is close enough to the target.
  double last_gain = 0;
  double last_loudness = measured->integrated;
  for (int round = 0; round < kLimitedRounds && measured->true_peak + gain > kClipTruePeakDb; ++round) {
    const auto limited =
        TRY(measure_clip_loudness(runner, ffmpeg, source, start, duration, kept, loudness_filter(gain)));
    if (!limited) break;
    const double short_by = kClipLoudnessLufs - limited->integrated;
    if (std::abs(short_by) <= kLimitedTolerance || std::abs(gain - last_gain) < 0.01) break;
    const double slope = std::clamp((limited->integrated - last_loudness) / (gain - last_gain), 0.2, 1.0);  // LU a dB
    last_gain = gain;
    last_loudness = limited->integrated;
    gain = std::min(kLargestLoudnessGainDb, gain + short_by / slope);
  }
  return std::optional<std::string>(loudness_filter(gain));
}

}  // namespace tarvoni::worker
