#include "worker/clip_job/job_settings.hpp"

#include <algorithm>
#include <cmath>

#include "app/brand_logo.hpp"
#include "worker/common/json_values.hpp"
#include "worker/media/channel_name.hpp"
#include "worker/media/loudness.hpp"

namespace tarvoni::worker {

namespace {

// The shortest clip the platforms take (Reels and Shorts begin at 3 s), in seconds.
constexpr double kShortestAutoClip = 3.0;

}  // namespace

Result<JobSettings> read_settings(const WorkerArguments& args) {
  JobSettings settings;
  if (args.options_json) {
    auto options = parse_json(*args.options_json);
    if (!options) return fail(ErrorCode::invalid_input, "Opsi pemrosesan tidak valid (bukan JSON).");
    settings.options = std::move(*options);
  }
  if (args.clip_count) settings.clip_count = TRY(parse_bounded_int(*args.clip_count, "--clip-count", 1, 100));
  int clip_duration = 60;
  if (args.clip_duration) clip_duration = TRY(parse_bounded_int(*args.clip_duration, "--clip-duration", 1, 14400));
  settings.clip_seconds = clip_seconds_for(settings.options, clip_duration);
  settings.ratio = output_ratio(settings.options);
  settings.timing_mode = timing_mode_of(settings.options);
  // "Auto": a clip lasts as long as its moment, from a platform's shortest clip up to the clip
  // length (its tail may run past it). A live hook's clip is at least the clip length (its
  // candidate was cut around the hook), as the live page says.
  settings.lengthen_before = flag_or(settings.options, "live_candidate", false);
  settings.shortest = settings.lengthen_before ? std::max(1.0, settings.clip_seconds - kPauseReach)
                                               : std::min(kShortestAutoClip, settings.clip_seconds);
  settings.longest = settings.clip_seconds + kPauseReach;
  if (settings.timing_mode == "custom") {
    const auto& o = settings.options;
    const double low = o.contains("custom_min_duration") && o["custom_min_duration"].is_number()
                           ? o["custom_min_duration"].get<double>()
                           : 60;
    const double high = o.contains("custom_max_duration") && o["custom_max_duration"].is_number()
                            ? o["custom_max_duration"].get<double>()
                            : 480;
    // The user's range is the clip's: a clip ends with its moment anywhere inside it.
    if (std::isfinite(low) && std::isfinite(high) && low > 0 && low <= high) {
      settings.shortest = std::max(1.0, std::min(low, settings.clip_seconds));
      settings.longest = std::max(high, settings.clip_seconds);
    }
  }
  // Without a queue item's own variant, every ratio of "output_variants" is rendered.
  const auto& o = settings.options;
  if (o.is_object() && !o.contains("variant_index") && o.contains("output_variants") &&
      o["output_variants"].is_array()) {
    for (std::size_t i = 1; i < o["output_variants"].size(); ++i) {
      Json one = Json{{"output_preset", o["output_variants"][i]}};
      const OutputRatio extra = output_ratio(one);
      if (extra.text() != settings.ratio.text()) settings.extra_ratios.push_back(extra);
    }
  }
  settings.framing = framing_choice(settings.options);
  settings.render = render_settings(settings.options);
  settings.captions = caption_style(settings.options);
  if (o.is_object() && o.contains("subtitle_cues")) settings.cues = parse_cues(o["subtitle_cues"]);
  settings.subtitle_mode = text_or(o, "subtitle_mode", "auto");
  settings.subtitle_display_mode = text_or(o, "subtitle_display_mode", "source");
  settings.channel_name = channel_name_text(text_or(o, "brand_name", ""));
  settings.logo = text_or(o, "brand_logo", "");
  // Whoever wrote the options, the only picture burned in is the logo the user imported.
  TRY_STATUS(app::check_brand_logo(settings.logo));
  return settings;
}

}  // namespace tarvoni::worker
