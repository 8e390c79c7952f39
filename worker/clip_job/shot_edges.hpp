#pragma once
// Clip edges on shot changes: a clip that opens with a moment of the shot before, or closes with
// a moment of the next one, looks like a slip. When a shot change lies inside the clip within a
// pause's reach of its start (or end), the start (end) moves onto it. Only the few seconds around
// each edge are looked at, so the cost does not grow with the source.
#include <vector>

#include "core/result.hpp"
#include "worker/common/tool_runner.hpp"
#include "worker/media/loudness.hpp"

namespace tarvoni::worker {

// How far an edge moves to a shot change (seconds): as far as it moves to reach a pause.
inline constexpr double kShotReach = kPauseReach;
// A shot shown for less than this at a clip's edge is a flash the clip should not hold.
inline constexpr double kShortestShotPiece = 0.5;

// `moment` with its start moved onto a change of `near_start` and its end onto one of `near_end`
// (source seconds, in order) where one lies inside the clip within kShotReach of that edge: the
// first change after which the shot lasts at least kShortestShotPiece (the last such before the
// end), as long as the clip stays at least `shortest` long.
Moment on_shot_edges(Moment moment, const std::vector<double>& near_start, const std::vector<double>& near_end,
                     double shortest);

// The shot changes near a moment's start and near its end in `source`, for on_shot_edges (none
// for a clip joined from stretches: it begins and ends with its stretches, in pauses of speech).
// The two are looked for apart, so that they can be looked for side by side.
Result<std::vector<double>> shots_near_start(ToolRunner& runner, const std::string& ffmpeg, const std::string& source,
                                             const Moment& moment);
Result<std::vector<double>> shots_near_end(ToolRunner& runner, const std::string& ffmpeg, const std::string& source,
                                           const Moment& moment);

}  // namespace tarvoni::worker
