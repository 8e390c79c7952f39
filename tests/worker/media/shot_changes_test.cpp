/*
 * Checks the finding of cuts in two steps: the parser alone on printed lines, then a search with
 * ffmpeg over stretches of a real trailer.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "worker/media/shot_changes.hpp"

namespace tarvoni::worker {
namespace {

// A time counts only on a frame line that carries it: frame 2 has no pts_time, and the bare
// pts_time:7 belongs to no frame, so neither adds an entry.
TEST(ShotChanges, TheParserTakesTheTimeOfEachPrintedFrame) {
  ShotChangeParser parser;
  for (const char* line : {"frame:0    pts:27      pts_time:1.12613", "lavfi.scene_score=0.349529",
                           "frame:1    pts:83      pts_time:3.4648", "frame:2 pts:9", "pts_time:7", "other"})
    parser.feed(line);
  EXPECT_EQ(parser.times(), (std::vector<double>{1.12613, 3.4648}));
}

// Debian's opencv-doc trailer cuts from one shot to the next at 4.13 s, 6.46 s and 8.38 s.
TEST(ShotChanges, TheCutsOfARealTrailerAreFoundInSourceTimeAroundAnyPoint) {
  const std::filesystem::path trailer = "/usr/share/doc/opencv-doc/examples/data/Megamind.avi";
  ASSERT_TRUE(std::filesystem::exists(trailer)) << "opencv-doc is not installed (scripts/install-deps)";
  ToolRunner runner;
  struct Case {
    double from, duration;
    std::vector<double> cuts;
  };
  // The stretches are 3 to 5.5, 4.5 to 8.5 and 4.2 to 5.7. The first expects 4.13, not 1.13
  // counted from its start. The last begins just after a cut, and its opening frame must not be
  // taken for one.
  const Case cases[] = {{3, 2.5, {4.13}}, {4.5, 4, {6.46, 8.38}}, {4.2, 1.5, {}}};
  for (const auto& c : cases) {
    const auto found = find_shot_changes(runner, "ffmpeg", trailer.string(), c.from, c.duration);
    ASSERT_TRUE(found) << found.error();
    ASSERT_EQ(found->size(), c.cuts.size()) << c.from;
    for (std::size_t i = 0; i < c.cuts.size(); ++i) EXPECT_NEAR((*found)[i], c.cuts[i], 0.05) << c.from;
  }
}

}  // namespace
}  // namespace tarvoni::worker
