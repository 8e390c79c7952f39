/*
 * Moves one fixed clip, 10..20, onto nearby shot changes through on_shot_edges and compares both
 * edges with a table of expected values; the score goes in as 42 and has to come out unchanged.
 */
#include <gtest/gtest.h>

#include <vector>

#include "worker/clip_job/shot_edges.hpp"

namespace tarvoni::worker {
namespace {

TEST(ShotEdges, AnEdgeWithinReachOfAShotChangeInsideTheClipMovesOntoIt) {
  struct Case {
    const char* name;
    std::vector<double> near_start, near_end;
    // With 9.4, moving the start to 10.5 leaves 9.5 s and is kept; moving the end to 19.5 as well
    // would leave 9 s, so the end stays at 20.
    double shortest;
    double start, end;  // of the clip 10..20 once moved
  };
  // Flashes count on the end side too: 19.4 to 19.6 is only 0.2 s, so the end passes over 19.6 and
  // lands on 19.4.
  const Case cases[] = {
      {"no change near either edge", {}, {}, 1, 10, 20},
      {"0.36 s of the shot before", {10.36}, {}, 1, 10.36, 20},
      {"0.68 s of the next shot", {}, {19.32}, 1, 10, 19.32},
      {"both edges", {10.36, 12}, {18, 19.32}, 1, 10.36, 19.32},
      {"a change before the clip or on its edge stays outside", {9.5, 10.02}, {19.99, 20.3}, 1, 10, 20},
      {"beyond a pause's reach", {11.6}, {18.4}, 1, 10, 20},
      {"at the reach", {11.5}, {18.5}, 1, 11.5, 18.5},
      // A flash of a third shot right after a change: the clip opens on the change after it.
      {"a shot shorter than half a second is passed over", {10.2, 10.4, 11.2}, {18.9, 19.4, 19.6}, 1, 10.4, 19.4},
      {"flashes up to the last change looked at", {10.2, 10.4, 10.6, 10.8}, {}, 1, 10.8, 20},
      {"every shot within reach a flash: no move", {10.3, 10.6, 10.9, 11.2, 11.5, 11.8}, {}, 1, 10, 20},
      {"the clip would fall below its shortest length", {10.5}, {19.5}, 9.4, 10.5, 20},
  };
  for (const auto& c : cases) {
    Moment moment;
    moment.start = 10;
    moment.end = 20;
    moment.score = 42;
    const Moment moved = on_shot_edges(moment, c.near_start, c.near_end, c.shortest);
    EXPECT_DOUBLE_EQ(moved.start, c.start) << c.name;
    EXPECT_DOUBLE_EQ(moved.end, c.end) << c.name;
    EXPECT_EQ(moved.score, 42) << c.name;
  }
}

}  // namespace
}  // namespace tarvoni::worker
