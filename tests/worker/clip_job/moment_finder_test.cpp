#include <gtest/gtest.h>

#include <algorithm>

#include "worker/clip_job/moment_finder.hpp"

namespace tarvoni::worker {
namespace {

// A track of tenth-of-a-second frames, silent (digital silence) unless painted.
struct TrackPainter {
  LoudnessTrack track;
  explicit TrackPainter(double seconds) { track.levels.assign(static_cast<std::size_t>(seconds * 10), kSilenceDb); }
  // Words: three frames of sound at levels that swing by about 5 dB, then a frame of pause.
  TrackPainter& speech(double from, double to, double level = -20) {
    for (auto i = static_cast<std::size_t>(from * 10); i < static_cast<std::size_t>(to * 10); ++i)
      track.levels[i] = i % 4 == 3 ? -70.0 : level + (i % 4 == 0 ? 5.0 : i % 4 == 1 ? -7.0 : 0.0);
    return *this;
  }
  // A sound held at one level (a tone, quiet music, applause).
  TrackPainter& steady(double from, double to, double level) {
    for (auto i = static_cast<std::size_t>(from * 10); i < static_cast<std::size_t>(to * 10); ++i) track.levels[i] = level;
    return *this;
  }
};

std::vector<std::pair<double, double>> spans_in_time_order(std::vector<Moment> moments) {
  std::ranges::sort(moments, {}, &Moment::start);
  std::vector<std::pair<double, double>> spans;
  for (const auto& m : moments) spans.emplace_back(m.start, m.end);
  return spans;
}

TEST(MomentFinder, ClipsStartAtTheirMomentAndSilenceOrQuietMusicGivesNone) {
  // Speech at three places (the second followed by applause), quiet music, silence elsewhere.
  TrackPainter five_minutes(300);
  five_minutes.speech(20, 30).steady(50, 100, -38).speech(120, 128).steady(128, 134, -10).speech(200, 212);
  struct Case {
    const char* name;
    double shortest, longest;
    std::vector<std::pair<double, double>> spans;
  };
  const Case cases[] = {
      // A 15-40 s range: each clip as long as its moment, lengthened to 15 s where shorter.
      {"15-40 s", 15, 40, {{20, 35}, {120, 135}, {200, 215}}},
      // The default 60 s clip (58.5-61.5 s): the clip still opens on its moment.
      {"60 s", 58.5, 61.5, {{20, 78.5}, {120, 178.5}, {200, 258.5}}},
  };
  for (const auto& c : cases) {
    MomentLimits limits;
    limits.count = 5;
    limits.shortest = c.shortest;
    limits.longest = c.longest;
    const auto moments = find_moments(five_minutes.track, {}, 300, limits);
    EXPECT_EQ(spans_in_time_order(moments), c.spans) << c.name;
    for (const auto& m : moments) {
      EXPECT_GT(m.score, 0) << c.name;
      EXPECT_GE(m.peak, m.start) << c.name;
      EXPECT_LT(m.peak, m.end) << c.name;
    }
  }
}

TEST(MomentFinder, FacesAndLoudReactionsAreMomentsAndALongTalkGivesSeveralClips) {
  TrackPainter track(200);
  track.steady(0, 200, -45).steady(60, 64, -12).speech(100, 190);
  std::vector<double> faces(200, 0.0);
  for (std::size_t s = 20; s < 30; ++s) faces[s] = 1.0;
  MomentLimits limits;
  limits.count = 5;
  limits.shortest = 10;
  limits.longest = 30;
  const auto spans = spans_in_time_order(find_moments(track.track, faces, 200, limits));
  ASSERT_EQ(spans.size(), 5u);
  EXPECT_EQ(spans[0], (std::pair{20.0, 30.0}));  // a face on screen in the quiet
  EXPECT_EQ(spans[1], (std::pair{60.0, 70.0}));  // a loud reaction over a steady hum
  for (std::size_t i = 2; i < spans.size(); ++i) {
    EXPECT_GE(spans[i].first, 100);
    EXPECT_LE(spans[i].second, 190);
    EXPECT_DOUBLE_EQ(spans[i].second - spans[i].first, 30);
    if (i > 2) {
      EXPECT_GE(spans[i].first, spans[i - 1].second);
    }
  }
}

TEST(MomentFinder, TraitsTellSpeechFromASteadySoundAndSilence) {
  TrackPainter track(30);
  track.speech(0, 10).steady(10, 20, -20);
  const auto traits = second_traits(track.track, {});
  for (std::size_t s = 1; s < 9; ++s) EXPECT_TRUE(traits[s].speech) << s;
  for (std::size_t s = 11; s < 30; ++s) EXPECT_FALSE(traits[s].speech) << s;
  for (std::size_t s = 11; s < 19; ++s) EXPECT_FALSE(traits[s].interesting()) << "a tone as loud as the speech " << s;
  EXPECT_TRUE(find_moments(TrackPainter(60).track, {}, 60, {}).empty());
}

}  // namespace
}  // namespace tarvoni::worker
