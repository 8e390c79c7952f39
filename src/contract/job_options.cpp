/*
 * Holds the job options in one constant table and answers from it: the whole list, one default, or
 * a text value from a job's options with that default behind it. job_option_text gets its fallback
 * through job_option_default, so a changed row takes effect in both. The last two functions turn
 * the enum values into fixed names.
 */
#include "contract/job_options.hpp"

#include <array>

namespace tarvoni::contract {

namespace {

using enum OptionKind;
using enum OptionReader;

// Each row gives a name, a kind, the default as JSON text and the reader; rows whose reader is not
// Worker also carry a note with the reason. A text default needs its own quotes inside the
// literal: "\"auto\"" parses to a string, while a bare auto would not parse and would leave the
// option without a default. The array size must grow with the rows: too small does not compile,
// too large leaves blank rows at the end.
constexpr std::array<JobOptionSpec, 59> kJobOptions = {{
    {"detect_faces", Flag, "true", Worker},
    {"smart_framing", Flag, "true", Worker},
    {"visual_sample_interval", Choice, "\"adaptive\"", Page, "this worker samples frames at its own pace"},
    {"smart_layout_enabled", Flag, "true", Worker},
    {"smart_layout_layout", Text, "\"auto\"", Worker},
    {"smart_layout_category", Text, "\"\"", Page, "the page's layout picker keeps it; the worker finds its own layout"},
    {"active_speaker_tracking", Flag, "true", Page, "this worker frames the largest face; it tracks no speaker"},
    {"face_identity_mode", Text, "\"auto\"", Page, "this worker keeps no face identities"},
    {"voice_identity_mode", Text, "\"auto\"", Page, "this worker keeps no voice identities"},
    {"smart_timing_enabled", Flag, "true", Page, "the page's switch; the worker follows timing_mode"},
    {"timing_mode", Text, "\"smart\"", Worker},
    {"include_reactions", Flag, "true", Page, "this worker scores loudness and speech, not reactions"},
    {"avoid_duplicate_moments", Flag, "true", Page, "this worker's moment finder never picks overlapping moments"},
    {"clip_count", Number, "5", Worker},
    {"clip_duration", Number, "60", Worker},
    {"custom_min_duration", Number, "60", Worker},
    {"custom_max_duration", Number, "150", Worker},
    {"output_preset", Text, "\"tiktok\"", Worker},
    {"output_variants", TextList, "[\"tiktok\"]", Worker},
    {"render_quality", Text, "\"auto\"", Worker},
    {"youtube_browser_cookies", Flag, "true", Page,
     "the host hands the session profile on instead (youtube_session_profile)"},
    {"yt_dlp_auto_update", Flag, "true", Page, "the host reads it to set ytdlp_update_dir"},
    {"highlight_reel_enabled", Flag, "false", Page, "the page's queue starts the highlight job itself"},
    {"highlight_aspect", Text, "\"16:9\"", Worker},
    {"highlight_shorts", Flag, "false", Page, "the page's queue reads it when it starts the highlight job"},
    {"highlight_total_min_seconds", Number, "30", Worker},
    {"highlight_total_max_seconds", Number, "600", Worker},
    {"highlight_clip_min_seconds", Number, "0.5", Worker},
    {"highlight_clip_max_seconds", Number, "20", Worker},
    {"framing_mode", Text, "\"auto\"", Worker},
    {"crop_zoom", Number, "1", Worker},
    {"crop_pan_x", Number, "0", Worker},
    {"crop_pan_y", Number, "0", Worker},
    {"subtitle_mode", Text, "\"auto\"", Worker},
    {"subtitle_position", Text, "\"smart\"", Worker},
    {"subtitle_font", Text, "\"Montserrat\"", Worker},
    {"subtitle_color", Text, "\"#FFFFFF\"", Worker},
    {"subtitle_highlight_color", Text, "\"#D9FF57\"", Worker},
    {"subtitle_highlight", Flag, "true", Worker},
    {"subtitle_vocabulary", Text, "\"\"", Worker},
    {"subtitle_translate_indonesian", Flag, "false", Page, "an older field the page turns into subtitle_display_mode"},
    {"subtitle_display_mode", Text, "\"source\"", Worker},
    {"subtitle_target_language", Text, "\"id\"", Worker},
    {"audio_enhance", Flag, "true", Page, "this worker has no audio enhancement stage"},
    {"narration_enabled", Flag, "false", Worker},
    {"narration_engine", Text, "\"edge\"", Worker},
    {"narration_voice", Text, "\"female\"", Worker},
    {"brand_name", Text, "\"\"", Worker},
    {"brand_logo", Text, "\"\"", Worker},
    {"brand_source_credit", Flag, "true", Page, "this worker draws no source credit"},
    {"compute_backend", Text, "\"auto\"", Page, "this worker runs every stage on the CPU"},
    {"vision_backend", Text, "\"auto\"", Worker},
    {"video_encoder", Text, "\"auto\"", Worker},
    {"whisper_model", Text, "\"auto\"", Page, "this worker transcribes through the AI service, not a local model"},
    {"topic_model", Text, "\"minilm\"", Page, "this worker has no topic model"},
    {"gpu_preset", Text, "\"balanced\"", Worker},
    {"gpu_index", Number, "0", Page, "this worker runs every stage on the CPU"},
    {"ytdlp_update_dir", Text, "null", Host, "added by the host; this worker finds yt-dlp on PATH"},
    {"youtube_session_profile", Text, "null", Host,
     "added by the host; this worker downloads without a browser session"},
}};

}  // namespace

// The span points into the table itself, which lives as long as the program, so callers may keep
// it.
std::span<const JobOptionSpec> job_options() { return kJobOptions; }

Json job_option_default(std::string_view name) {
  // The first row with the name wins, so a second row of the same name would not be reached. The
  // default is parsed anew at each call: clip_count gives the number 5.
  for (const auto& field : kJobOptions)
    if (field.name == name) return parse_json(field.default_json).value_or(Json());
  // An unknown name gives null, and so does a row whose default is "null", such as
  // ytdlp_update_dir; the result does not tell the two apart.
  return Json();
}

std::string job_option_text(const Json& options, std::string_view name) {
  if (options.is_object()) {
    const auto found = options.find(name);
    // Only a string counts as set, and an empty one does too: {"subtitle_font": ""} gives "",
    // while a number or null there falls back to "Montserrat".
    if (found != options.end() && found->is_string()) return found->get<std::string>();
  }
  const Json fallback = job_option_default(name);
  // An option whose default is no string ends as "": clip_count set to the number 7 is passed over
  // above, and its default 5 is not text either.
  return fallback.is_string() ? fallback.get<std::string>() : std::string();
}

std::string_view option_kind_name(OptionKind kind) {
  // There is no default label, so a compiler that checks enum switches can warn when a kind is
  // added without a name; the return after the switch covers values outside the cases.
  switch (kind) {
    case Flag:
      return "flag";
    case Number:
      return "number";
    case Text:
      return "text";
    case TextList:
      return "text_list";
    case Choice:
      return "choice";
  }
  return "text";
}

std::string_view option_reader_name(OptionReader reader) {
  switch (reader) {
    case Worker:
      return "worker";
    case Page:
      return "page";
    case Host:
      return "host";
  }
  // Reached only by a value outside the three cases, which is then reported as a page option.
  return "page";
}

}  // namespace tarvoni::contract
