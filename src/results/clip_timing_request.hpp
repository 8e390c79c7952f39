#pragma once
// The request of one clip's re-render (the command `adjust_clip_timing`): a member per call
// argument and, in fields(), each member's argument key, named here only. The keys are the page's
// (its re-render arguments, also those waiting in its edit-render queue); the command decodes a
// call straight into the record in this order, each member by the kind its type has.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "core/record_fields.hpp"

namespace tarvoni::results {

struct ClipTimingRequest {
  std::string metadata_path;
  std::uint64_t clip_index = 0;
  double start = 0;
  double end = 0;
  bool reset = false;
  bool force_rerender = false;
  std::optional<std::string> subtitle_override;
  std::optional<double> crop_zoom;
  std::optional<double> crop_pan_x;
  std::optional<double> crop_pan_y;
  // JSON inside text, as the worker takes them: [{time, zoom, panX, panY, …}], the corrections,
  // [{id, start, end, text}], the music and intro records, the extra frames and the layout map.
  std::optional<std::string> crop_keyframes;
  std::optional<std::string> automation_corrections;
  std::optional<std::string> subtitle_cues;
  std::optional<std::string> subtitle_display_mode;
  std::optional<std::string> subtitle_target_language;
  std::optional<std::string> render_output_dir;
  std::optional<bool> free_trim;
  std::optional<bool> keep_previous;
  std::optional<std::string> job_id;
  std::optional<std::string> background_music;
  std::optional<std::string> intro;
  std::optional<std::string> overlays;
  std::optional<std::string> layout_map;

  static constexpr auto fields() {
    using R = ClipTimingRequest;
    return std::make_tuple(
        field("metadataPath", &R::metadata_path), field("clipIndex", &R::clip_index), field("start", &R::start),
        field("end", &R::end), field("reset", &R::reset), field("forceRerender", &R::force_rerender),
        field("subtitleOverride", &R::subtitle_override), field("cropZoom", &R::crop_zoom),
        field("cropPanX", &R::crop_pan_x), field("cropPanY", &R::crop_pan_y),
        field("cropKeyframes", &R::crop_keyframes), field("automationCorrections", &R::automation_corrections),
        field("subtitleCues", &R::subtitle_cues), field("subtitleDisplayMode", &R::subtitle_display_mode),
        field("subtitleTargetLanguage", &R::subtitle_target_language), field("renderOutputDir", &R::render_output_dir),
        field("freeTrim", &R::free_trim), field("keepPrevious", &R::keep_previous), field("jobId", &R::job_id),
        field("backgroundMusic", &R::background_music), field("intro", &R::intro), field("overlays", &R::overlays),
        field("layoutMap", &R::layout_map));
  }
};

}  // namespace tarvoni::results
