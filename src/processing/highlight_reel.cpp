/*
 * Turns a request for a compiled video into a checked plan, and the plan into the options of a
 * dashboard job. Paths are made canonical and defaults filled in while planning, so the resume key
 * and the options are built from the same settled values. The job then runs through launch_job
 * like any other, which brings its limit of one job at a time.
 */
#include "processing/highlight_reel.hpp"

#include <algorithm>

#include "contract/job_options.hpp"
#include "core/utf8.hpp"
#include "processing/json_members.hpp"
#include "processing/media_input_checks.hpp"
#include "processing/path_hash.hpp"
#include "processing/source_quality_probe.hpp"

namespace tarvoni::processing {

namespace fs = std::filesystem;

namespace {

// Both ends are included, and NaN is refused because every comparison with it is false.
bool within(double value, double low, double high) { return value >= low && value <= high; }

std::string path_text(const fs::path& path) { return utf8_lossy(path.native()); }

}  // namespace

std::optional<std::string> absent_if_null(const std::optional<std::string>& text) {
  if (!text || reads_null(*text)) return std::nullopt;
  return text;
}

Result<HighlightReelPlan> plan_highlight_reel(app::AppHandle& app, const HighlightReelRequest& request) {
  if (request.inputs.empty()) return fail("Pilih minimal satu rekaman.");
  HighlightReelPlan plan;
  // Order and duplicates are kept: a file given twice stands twice in the plan.
  for (const auto& input : request.inputs) {
    auto canonical = canonical_existing_path(fs::path(input));
    if (!canonical) return fail("Berkas match tidak tersedia.");
    plan.recordings.push_back(std::move(*canonical));
  }
  // A second pass, so a missing file anywhere in the list is reported before an unsupported one.
  for (const auto& recording : plan.recordings)
    if (!is_supported_video(recording)) return fail("Salah satu berkas match tidak didukung.");

  if (request.music) {
    const std::string trimmed(trim_unicode(*request.music));
    // Blank music text is an error, not a reel without music; only an absent value means that.
    if (trimmed.empty()) return fail("Berkas musik tidak tersedia.");
    const auto canonical = canonical_existing_path(fs::path(trimmed));
    if (!canonical) return fail("Berkas musik tidak tersedia.");
    if (!is_supported_audio(*canonical)) return fail("Format berkas musik tidak didukung.");
    plan.music = path_text(*canonical);
  }

  plan.shorts = request.shorts;
  plan.total_min = request.total_min_seconds.value_or(30.0);
  // The default depends on shorts, and defaults are checked together with given values: shorts
  // with a minimum of 200 and no maximum is refused, as 200 exceeds 180.
  plan.total_max = request.total_max_seconds.value_or(request.shorts ? 180.0 : 600.0);
  plan.clip_min = request.clip_min_seconds.value_or(0.5);
  plan.clip_max = request.clip_max_seconds.value_or(20.0);
  if (!within(plan.total_min, 10, 3600) || !within(plan.total_max, 10, 3600))
    return fail("Total durasi kompilasi Highlight harus antara 10 dan 3600 detik.");
  if (plan.total_min > plan.total_max) return fail("Total durasi minimum Highlight tidak boleh melebihi maksimum.");
  if (!within(plan.clip_min, 0.2, 60) || !within(plan.clip_max, 0.2, 60))
    return fail("Durasi per-momen Highlight harus antara 0.2 dan 60 detik.");
  if (plan.clip_min > plan.clip_max) return fail("Durasi per-momen minimum Highlight tidak boleh melebihi maksimum.");
  // The clip default counts here too: totals of 10 to 15 seconds with no clip maximum are refused,
  // since 20 exceeds 15.
  if (plan.clip_max > plan.total_max) return fail("Durasi per-momen tidak boleh lebih panjang dari total kompilasi.");

  plan.background_music = absent_if_null(request.background_music);
  if (plan.background_music) TRY_STATUS(validate_background_music_data(app, *plan.background_music));

  plan.intro = absent_if_null(request.intro);
  if (plan.intro) {
    TRY_STATUS(validate_intro_data(app, *plan.intro));
    const auto intro = parse_json(*plan.intro);
    if (!intro) return fail("Data intro tidak valid.");
    // The frame source is optional; an intro without it as text skips this check.
    if (const auto frame = text_member(*intro, "frame_source")) {
      const auto frame_path = canonical_existing_path(fs::path(*frame));
      if (!frame_path) return fail("Video sumber frame intro tidak ditemukan.");
      // Both sides are canonical, so another spelling of a recording's path still matches.
      if (std::ranges::find(plan.recordings, *frame_path) == plan.recordings.end())
        return fail("Frame intro harus diambil dari salah satu video Highlight.");
    }
  }

  plan.selection = request.selection;
  // An absent or empty aspect takes the contract's default; a given one must match exactly,
  // without trimming.
  if (!request.aspect || request.aspect->empty())
    plan.aspect = contract::job_option_text(Json::object(), "highlight_aspect");
  else if (*request.aspect == "16:9" || *request.aspect == "9:16")
    plan.aspect = *request.aspect;
  else
    return fail("Rasio hanya mendukung 16:9 atau 9:16.");
  return plan;
}

// The values go into the hash as one stream, so their order and types are part of the key.
// Changing either gives the same reel a different key, which no longer matches that of an earlier
// run.
std::string highlight_resume_key(const HighlightReelPlan& plan) {
  KeyStream key;
  // The count goes first, so the stream tells how many paths follow before the other values begin.
  key.u64(plan.recordings.size());
  for (const auto& recording : plan.recordings) key.path(recording);
  key.byte(plan.shorts ? 1 : 0);
  key.optional_text(plan.music);
  key.optional_text(plan.selection);
  key.f64(plan.total_min);
  key.f64(plan.total_max);
  key.f64(plan.clip_min);
  key.f64(plan.clip_max);
  key.optional_text(plan.background_music);
  key.optional_text(plan.intro);
  return "highlights_" + key.hash_hex();
}

Json highlight_reel_options(const HighlightReelPlan& plan) {
  // The recordings travel as a JSON array written into a text, so the reader has to parse that
  // option once more.
  Json inputs = Json::array();
  for (const auto& recording : plan.recordings) inputs.push_back(path_text(recording));
  auto text_or_null = [](const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); };
  return Json{
      {"clip_count", 1},
      {"clip_duration", 60},
      {"resume_key", highlight_resume_key(plan)},
      {"highlight_reel", true},
      {"highlight_inputs", to_compact_json(inputs)},
      {"highlight_shorts", plan.shorts},
      {"highlight_music", text_or_null(plan.music)},
      {"highlight_selection", text_or_null(plan.selection)},
      {"highlight_aspect", plan.aspect},
      {"highlight_total_min_seconds", plan.total_min},
      {"highlight_total_max_seconds", plan.total_max},
      {"highlight_clip_min_seconds", plan.clip_min},
      {"highlight_clip_max_seconds", plan.clip_max},
      {"highlight_background_music", text_or_null(plan.background_music)},
      {"highlight_intro", text_or_null(plan.intro)},
  };
}

Result<std::string> start_highlight_reel(const DashboardJobContext& context, const HighlightReelRequest& request) {
  const HighlightReelPlan plan = TRY(plan_highlight_reel(context.app, request));
  // The job needs a single source, so the first recording stands for the reel, while the options
  // carry the whole list. The plan refuses an empty list, so front() has an element.
  return launch_job(context, JobSource::from_local_path(plan.recordings.front()), highlight_reel_options(plan),
                    std::nullopt, request.render_output_dir);
}

}  // namespace tarvoni::processing
