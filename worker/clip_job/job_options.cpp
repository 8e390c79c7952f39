/*
 * Turns the job's options JSON and flag texts into typed settings. The option readers never report
 * an error: a missing key, wrong type or unusable value moves on to the next source or a default.
 * Only the flag parser fails, with a message for the user.
 */
#include "worker/clip_job/job_options.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tarvoni::worker {

namespace {

// An empty result means the text is not a ratio, which lets output_ratio try its next source.
std::optional<OutputRatio> ratio_of_preset(const std::string& preset) {
  if (preset == "tiktok" || preset == "reels" || preset == "shorts") return OutputRatio{9, 16, preset};
  if (preset == "portrait") return OutputRatio{4, 5, preset};
  if (preset == "square") return OutputRatio{1, 1, preset};
  if (preset == "landscape") return OutputRatio{16, 9, preset};
  const auto colon = preset.find(':');
  if (colon == std::string::npos) return std::nullopt;
  int width = 0;
  int height = 0;
  const char* begin = preset.data();
  const char* middle = begin + colon;
  const char* end = begin + preset.size();
  auto [w_end, w_error] = std::from_chars(begin, middle, width);
  auto [h_end, h_error] = std::from_chars(middle + 1, end, height);
  // Both numbers must fill their side of the first colon, so "16:9x", ":9" and "1:2:3" are
  // refused.
  if (w_error != std::errc() || h_error != std::errc() || w_end != middle || h_end != end) return std::nullopt;
  // Pixel sizes such as "1920:1080" are refused here, not reduced.
  if (width <= 0 || height <= 0 || width > 100 || height > 100) return std::nullopt;
  return OutputRatio{width, height, preset};
}

}  // namespace

OutputRatio output_ratio(const Json& options) {
  if (!options.is_object()) return {};
  const auto variants = options.find("output_variants");
  const auto index = options.find("variant_index");
  if (variants != options.end() && variants->is_array() && index != options.end() && index->is_number_integer()) {
    const auto i = index->get<long long>();
    // The range is checked before the element is read. An unknown preset there falls through to
    // output_preset.
    if (i >= 0 && static_cast<std::size_t>(i) < variants->size() && (*variants)[i].is_string())
      if (auto ratio = ratio_of_preset((*variants)[i].get<std::string>())) return *ratio;
  }
  if (auto preset = options.find("output_preset"); preset != options.end() && preset->is_string())
    if (auto ratio = ratio_of_preset(preset->get<std::string>())) return *ratio;
  return {};
}

Result<int> parse_bounded_int(const std::string& text, const std::string& flag, int low, int high) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing stops at the first character that is no digit, so the end check refuses "12abc"; empty
  // and overflowing texts set the error.
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
    return fail(flag + " must be a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                " (got \"" + text + "\").");
  return value;
}

double clip_seconds_for(const Json& options, int clip_duration) {
  double seconds = clip_duration;
  // Also guards the lookups below: "custom" is reported only when the options are an object.
  if (timing_mode_of(options) != "custom") return seconds;
  auto number = [&](const char* key, double fallback) {
    auto found = options.find(key);
    return found != options.end() && found->is_number() ? found->get<double>() : fallback;
  };
  const double low = number("custom_min_duration", 60);
  const double high = number("custom_max_duration", 480);
  // With 60 to 480, a 30 s clip becomes 60. A reversed range is ignored, as std::clamp requires
  // low <= high.
  if (std::isfinite(low) && std::isfinite(high) && low > 0 && low <= high) seconds = std::clamp(seconds, low, high);
  return seconds;
}

std::string timing_mode_of(const Json& options) {
  if (options.is_object())
    if (auto mode = options.find("timing_mode"); mode != options.end() && *mode == "custom") return "custom";
  return "smart";
}

// A name of only spaces and tabs is skipped; an accepted one is returned untrimmed.
std::string result_title(const Json& options, const std::string& source_title) {
  if (options.is_object())
    for (const char* key : {"title_override", "output_name"})
      if (auto found = options.find(key); found != options.end() && found->is_string() &&
                                          found->get<std::string>().find_first_not_of(" \t") != std::string::npos)
        return found->get<std::string>();
  return source_title;
}

}  // namespace tarvoni::worker
