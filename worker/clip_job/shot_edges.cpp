/*
 * Finds shot changes around a clip's two edges and trims the clip onto them. The two search
 * functions scan a short stretch of the source, and on_shot_edges then decides on their results
 * without reading the video. Edges move only inward, so the clip never grows.
 */
#include "worker/clip_job/shot_edges.hpp"

#include <algorithm>

#include "worker/media/shot_changes.hpp"

namespace tarvoni::worker {

namespace {

// A change this close to an edge is on it already (a frame or so).
constexpr double kOnEdge = 0.05;

}  // namespace

Moment on_shot_edges(Moment moment, const std::vector<double>& near_start, const std::vector<double>& near_end,
                     double shortest) {
  const double start = moment.start;
  const double end = moment.end;
  for (std::size_t i = 0; i < near_start.size(); ++i) {
    const double change = near_start[i];
    if (change <= start + kOnEdge) continue;
    if (change > start + kShotReach) break;
    // With changes at 10.3 and 10.6 after a start of 10, the shot from 10.3 lasts only 0.3 seconds
    // and is passed over; 10.6 is taken if it is within reach.
    const bool lasts = i + 1 == near_start.size() || near_start[i + 1] >= change + kShortestShotPiece;
    if (lasts && end - change >= shortest) moment.start = change;
    if (lasts) break;
  }
  for (std::size_t i = near_end.size(); i-- > 0;) {
    const double change = near_end[i];
    if (change >= end - kOnEdge) continue;
    if (change < end - kShotReach) break;
    const bool lasts = i == 0 || near_end[i - 1] <= change - kShortestShotPiece;
    // Measured from the start as already moved, so both moves together keep the shortest length.
    if (lasts && change - moment.start >= shortest) moment.end = change;
    if (lasts) break;
  }
  return moment;
}

Result<std::vector<double>> shots_near_start(ToolRunner& runner, const std::string& ffmpeg, const std::string& source,
                                             const Moment& moment) {
  if (!moment.kept.empty()) return std::vector<double>();
  // A little before the start, so its first picture has one before it to differ from.
  constexpr double kLookBefore = 0.2;
  const double from = std::max(0.0, moment.start - kLookBefore);
  // Looks kShortestShotPiece past the reach, so a change at its far end can still be seen to last.
  return find_shot_changes(runner, ffmpeg, source, from, moment.start + kShotReach + kShortestShotPiece - from);
}

Result<std::vector<double>> shots_near_end(ToolRunner& runner, const std::string& ffmpeg, const std::string& source,
                                           const Moment& moment) {
  if (!moment.kept.empty()) return std::vector<double>();
  const double from = std::max(0.0, moment.end - kShotReach - kShortestShotPiece);
  return find_shot_changes(runner, ffmpeg, source, from, moment.end - from);
}

}  // namespace tarvoni::worker
