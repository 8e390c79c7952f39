#pragma once
// The highlight reel ("--highlight-reel"): the best moments of one or more recordings compiled
// into one video of a chosen total length. Moments are the passages of speech of every recording
// that speaks (music and B-roll beside it make none), the loudest stretches of one where nobody
// speaks, each between the per-moment minimum and maximum (ends in pauses), as many as
// fit the total maximum, kept in recording and time order; each is cropped to the reel's aspect,
// and all are joined with ffmpeg's concat filter, with the music mixed under them when given.
//
// The result folder holds "highlight.mp4", "highlight.jpg" and "highlights.json"; the final
// event carries "path", "duration", "thumbnail_path", "segment_mapping", "below_target_minimum"
// and "target_minimum_seconds". The segment mapping is {"segments": [{source_id, source_path,
// source_start, source_end, source_duration, order, output_start, output_end}], "render":
// {aspect, shorts, background_music, intro}}, the form the highlight editors read.
#include "worker/common/tool_runner.hpp"
#include "worker/media/loudness.hpp"
#include "worker/protocol/event_writer.hpp"
#include "worker/protocol/worker_arguments.hpp"

namespace tarvoni::worker {

struct ReelLimits {
  double total_min = 30;
  double total_max = 600;
  double clip_min = 0.5;
  double clip_max = 20;
};

struct ReelMoment {
  std::size_t input = 0;
  Moment moment;
};

// The moments of the reel from each recording's loudness (per input, in input order) and length:
// the speech moments of recordings that speak (find_moments, within the per-moment range), the
// most spoken first; then, from recordings without a word, windows of the per-moment maximum
// (shorter when the total maximum is smaller), the loudest first; taken while the total stays
// within the total maximum and answered in recording and time order.
std::vector<ReelMoment> choose_reel_moments(const std::vector<LoudnessTrack>& tracks,
                                            const std::vector<double>& durations, const ReelLimits& limits);

Status run_highlight_reel(const WorkerArguments& args, ToolRunner& runner, EventWriter& events);

}  // namespace tarvoni::worker
