#pragma once
// The highlight reel: the best moments of one or more recordings compiled into one video. The
// host checks the choices, fixes the defaults, derives a resume key from everything that shapes
// the result and starts the worker's highlight-reel mode as the dashboard clip job.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "processing/dashboard_job.hpp"

namespace tarvoni::processing {

struct HighlightReelRequest {
  std::vector<std::string> inputs;
  bool shorts = false;
  std::optional<std::string> music;
  std::optional<std::string> selection;
  std::optional<std::string> render_output_dir;
  std::optional<std::string> aspect;
  std::optional<double> total_min_seconds;
  std::optional<double> total_max_seconds;
  std::optional<double> clip_min_seconds;
  std::optional<double> clip_max_seconds;
  std::optional<std::string> background_music;
  std::optional<std::string> intro;
};

// The values that shape the reel, after the checks and defaults.
struct HighlightReelPlan {
  std::vector<std::filesystem::path> recordings;  // canonical, in the order given
  bool shorts = false;
  std::optional<std::string> music;  // canonical path as text
  std::optional<std::string> selection;
  double total_min = 0, total_max = 0, clip_min = 0, clip_max = 0;
  std::optional<std::string> background_music;
  std::optional<std::string> intro;
  std::string aspect;
};

// Nothing when the text is absent or, trimmed, reads null; else the text unchanged.
std::optional<std::string> absent_if_null(const std::optional<std::string>& text);

// Every check of the reel, in order; the first failure answers.
Result<HighlightReelPlan> plan_highlight_reel(app::AppHandle& app, const HighlightReelRequest& request);

// "highlights_" and the hexadecimal SipHash-1-3 of the reel's shaping values.
std::string highlight_resume_key(const HighlightReelPlan& plan);

// The processing options handed to the clip-job run.
Json highlight_reel_options(const HighlightReelPlan& plan);

// Plans the reel and launches it as the dashboard clip job; answers the job id.
Result<std::string> start_highlight_reel(const DashboardJobContext& context, const HighlightReelRequest& request);

}  // namespace tarvoni::processing
