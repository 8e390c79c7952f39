/*
 * Checks the way from ffmpeg's printed sound levels to the clips chosen by them: lines parsed into
 * levels, windows ranked by loudness, clip ends moved into pauses, and levels raised for speech
 * and faces. Apart from the last test, which runs ffmpeg on a fixture video, the input is made up,
 * so the expected times can be worked out by hand. An entry's place in a list of levels is its
 * time, and the two helpers count it differently: levels() holds one entry a second,
 * speech_with_pauses() ten.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "worker/common/tool_runner.hpp"
#include "worker/media/loudness.hpp"

namespace tarvoni::worker {
namespace {

// Quiet seconds at -40 dB with loud stretches at -10 dB.
std::vector<double> levels(std::size_t seconds, std::vector<std::pair<std::size_t, std::size_t>> loud) {
  std::vector<double> result(seconds, -40.0);
  // Each loud stretch runs from its first second up to, but not including, its last: {9, 13}
  // raises seconds 9, 10, 11 and 12. A stretch past the end is cut off there.
  for (auto [from, to] : loud)
    for (std::size_t i = from; i < to && i < seconds; ++i) result[i] = -10.0;
  return result;
}

// Keeps the order of the moments, so a comparison with a list of starts checks the ranking as well
// as the places.
std::vector<double> starts_of(const std::vector<Moment>& moments) {
  std::vector<double> starts;
  for (const auto& m : moments) starts.push_back(m.start);
  return starts;
}

// The time on a frame line decides where the next level goes, not the count of lines: frame 3
// follows frame 1 here, so second 2 has to be filled in for -21.5 to land at index 3.
TEST(LoudnessParser, ReadsOneLevelPerSecondFromFfmpegsPrintLines) {
  LoudnessParser parser;
  for (const char* line :
       {"frame:0    pts:0       pts_time:0", "lavfi.astats.Overall.RMS_level=-47.1",
        "frame:1    pts:8000    pts_time:1", "lavfi.astats.Overall.RMS_level=-inf", "frame:3    pts:24000   pts_time:3",
        "lavfi.astats.Overall.RMS_level=-21.5", "some other line"})
    parser.feed(line);
  ASSERT_EQ(parser.levels().size(), 4u);
  EXPECT_DOUBLE_EQ(parser.levels()[0], -47.1);
  EXPECT_DOUBLE_EQ(parser.levels()[1], kSilenceDb) << "-inf reads as silence";
  EXPECT_DOUBLE_EQ(parser.levels()[2], kSilenceDb) << "a missing second reads as silence";
  EXPECT_DOUBLE_EQ(parser.levels()[3], -21.5);
  EXPECT_DOUBLE_EQ(parser.last_time(), 3.0);
  EXPECT_TRUE(parser.sounds().empty()) << "level-only lines carry no frame sound";
}

// With a step of 0.1 s, pts_time 0.1 is entry 1. Channel 1 gives the level and the zero crossings
// (0.08, not channel 2's 0.2), and channel 2 the speech band, held relative to channel 1: -22.5 -
// (-20) = -2.5 dB. Ripple is peak less trough: -14 - (-26.5) = 12.5 dB.
TEST(LoudnessParser, ReadsTheFrameSoundOfBothChannels) {
  LoudnessParser parser(0.1);
  for (const char* line :
       {"frame:0    pts:0       pts_time:0", "lavfi.astats.1.RMS_level=-20.0", "lavfi.astats.1.RMS_peak=-14.0",
        "lavfi.astats.1.RMS_trough=-26.5", "lavfi.astats.1.Zero_crossings_rate=0.08", "lavfi.astats.2.RMS_level=-22.5",
        "lavfi.astats.2.Zero_crossings_rate=0.2", "frame:1    pts:1600    pts_time:0.1",
        "lavfi.astats.1.RMS_level=-inf", "lavfi.astats.1.RMS_peak=-inf", "lavfi.astats.1.RMS_trough=-inf",
        "lavfi.astats.1.Zero_crossings_rate=0", "lavfi.astats.2.RMS_level=-inf"})
    parser.feed(line);
  ASSERT_EQ(parser.levels(), (std::vector<double>{-20.0, kSilenceDb}));
  const auto sounds = parser.sounds();
  ASSERT_EQ(sounds.size(), 2u);
  EXPECT_DOUBLE_EQ(sounds[0].speech_band_db, -2.5);
  EXPECT_DOUBLE_EQ(sounds[0].zero_crossings, 0.08);
  EXPECT_DOUBLE_EQ(sounds[0].ripple_db, 12.5);
  EXPECT_EQ(sounds[1].ripple_db, 0.0) << "silence has no ripple";
  // Both channels are silent in this frame. A plain difference of two equal silence levels would
  // be 0 dB, which would read as sound lying wholly in the speech band.
  EXPECT_LT(sounds[1].speech_band_db, -100.0) << "nor any sound in the speech band";
}

// Equally loud windows go to the earliest start: an 8 s clip covers 9..13 from any start between 5
// and 9, and 5 is expected. The count is an upper limit, so a 10 s source asked for three 10 s
// clips gives one.
TEST(LoudestWindows, PicksTheLoudPlacesLoudestFirst) {
  struct Case {
    const char* name;
    std::vector<double> levels;
    double source, clip;
    int count;
    std::vector<double> starts;
  };
  auto louder_second = levels(40, {{9, 13}, {27, 31}});
  // Makes the later place 5 dB louder, so that order by loudness and order by time differ.
  for (std::size_t i = 27; i < 31; ++i) louder_second[i] = -5.0;
  const std::vector<Case> cases = {
      {"two loud places", levels(40, {{9, 13}, {27, 31}}), 40, 4, 2, {9, 27}},
      {"the louder place comes first", louder_second, 40, 4, 2, {27, 9}},
      {"one clip takes the loudest", louder_second, 40, 4, 1, {27}},
      {"a clip longer than a loud place still covers it", levels(40, {{9, 13}}), 40, 8, 1, {5}},
      {"no clip overlaps another", levels(40, {{10, 20}}), 40, 5, 2, {10, 15}},
      {"the source holds exactly one clip", levels(10, {}), 10, 10, 3, {0}},
      {"a source shorter than a clip gives none", levels(10, {}), 9.5, 10, 1, {}},
      {"a window never passes the end", levels(40, {{38, 40}}), 40, 4, 1, {36}},
  };
  for (const auto& c : cases) {
    const auto moments = choose_loudest_windows(c.levels, c.source, c.clip, c.count);
    EXPECT_EQ(starts_of(moments), c.starts) << c.name;
    for (const auto& m : moments) {
      EXPECT_DOUBLE_EQ(m.end - m.start, c.clip) << c.name;
      EXPECT_LE(m.end, c.source + 1e-9) << c.name;
    }
  }
}

TEST(LoudestWindows, FillsTheRequestedCountWhenGreedyPicksLeaveGaps) {
  // Loud at 9..13 and 27..31: the loudest 12 s windows leave gaps too short for a third clip,
  // but three 12 s clips fit in 40 s.
  const auto moments = choose_loudest_windows(levels(40, {{9, 13}, {27, 31}}), 40, 12, 3);
  // Taking the earliest of equal windows, as in the cases above, the greedy picks would be 1..13
  // and 19..31. The free gaps are then 1, 6 and 9 s long, none enough for 12 s, although three
  // clips need only 36 of the 40 s.
  ASSERT_EQ(moments.size(), 3u);
  auto sorted = moments;
  // Sorted by time in a copy, because neighbours can only be checked for overlap in that order;
  // the original order is still needed for the loudness checks at the end.
  std::sort(sorted.begin(), sorted.end(), [](const Moment& a, const Moment& b) { return a.start < b.start; });
  for (std::size_t i = 1; i < sorted.size(); ++i) EXPECT_GE(sorted[i].start, sorted[i - 1].end);
  // Both loud places are inside some clip.
  for (double loud : {10.0, 28.0})
    EXPECT_TRUE(std::any_of(sorted.begin(), sorted.end(), [&](const Moment& m) {
      return m.start <= loud && loud < m.end;
    })) << loud;
  // The clips come loudest first even when their places had to be rearranged to fit the count.
  EXPECT_GE(moments[0].mean_db, moments[1].mean_db);
  EXPECT_GE(moments[1].mean_db, moments[2].mean_db);
}

TEST(LoudestWindows, ScoresPeaksAndSilentSources) {
  auto loud = levels(20, {{4, 8}});
  loud[6] = 0.0;
  const auto moments = choose_loudest_windows(loud, 20, 4, 1);
  ASSERT_EQ(moments.size(), 1u);
  // The peak is a time in the source, second 6 where the level was set to 0 dB, and not the level
  // itself.
  EXPECT_DOUBLE_EQ(moments[0].peak, 6.0);
  EXPECT_GT(moments[0].score, 0.0);
  EXPECT_LE(moments[0].score, 100.0);

  // Without sound the clips spread over the whole source.
  EXPECT_EQ(starts_of(spread_windows(40, 10, 3)), (std::vector<double>{0, 15, 30}));
  // At most 40 / 10 = 4 clips fit without overlap, so nine asked for become four laid end to end.
  // With three, the starts are (40 - 10) / 2 = 15 s apart.
  EXPECT_EQ(starts_of(spread_windows(40, 10, 9)), (std::vector<double>{0, 10, 20, 30}));
  EXPECT_EQ(starts_of(spread_windows(40, 10, 1)), (std::vector<double>{0}));
  EXPECT_TRUE(spread_windows(5, 10, 1).empty());
}

}  // namespace
}  // namespace tarvoni::worker

namespace tarvoni::worker {
namespace {

// Tenth-second levels: speech at -20 dB with pauses (-70 dB) at the given times.
LoudnessTrack speech_with_pauses(double seconds, const std::vector<std::pair<double, double>>& pauses) {
  // Only the levels are filled in; the track's sounds stay empty.
  LoudnessTrack track;
  for (int i = 0; i < static_cast<int>(seconds * 10); ++i) {
    const double t = i / 10.0;
    bool quiet = false;
    // The small tolerance keeps rounding from moving a pause's edge by a frame. A pause of 9.0 to
    // 9.4 covers the four frames from 9.0 to 9.3.
    for (auto [from, to] : pauses) quiet |= t >= from - 1e-9 && t < to - 1e-9;
    track.levels.push_back(quiet ? -70 : -20);
  }
  return track;
}

// A start lands 0.1 s before its pause ends (9.4 gives 9.3) and an end 0.1 s after its pause
// begins (20.8 gives 20.9), as long as the length stays between low and high. With low equal to
// high both ends must move by the same amount, here 0.7 s. The confidence is the share of the two
// ends that found a pause.
TEST(PauseBoundaries, ClipsMoveTheirEndsIntoNearbyPausesWithinTheirLengthRange) {
  struct Case {
    const char* name;
    double start, end, low, high;
    std::vector<std::pair<double, double>> pauses;
    double want_start, want_end, confidence;
  };
  const std::vector<Case> cases = {
      {"both ends reach a pause", 10, 20, 8.5, 12, {{9.0, 9.4}, {20.8, 21.2}}, 9.3, 20.9, 1.0},
      {"fixed length shifts the whole clip", 10, 15, 5, 5, {{10.6, 10.9}, {15.6, 15.9}}, 10.7, 15.7, 1.0},
      {"a pause out of reach changes nothing", 10, 20, 8.5, 11.5, {{5, 6}, {25, 26}}, 10, 20, 0.0},
      {"only one end finds a pause", 10, 20, 8.5, 11.5, {{9.5, 9.8}}, 9.7, 20, 0.5},
      // The speech ends at 20; the clip ran 2.5 s into the silence after it, and 1 s before its
      // first word: each end moves to leave no more than 1.5 s and 0.5 s of the pause.
      {"dead air is cut down", 9, 22.5, 5, 20, {{0, 10}, {20, 40}}, 9.5, 21.5, 1.0},
  };
  for (const auto& c : cases) {
    std::vector<Moment> moments = {{c.start, c.end, c.start, -20, 66}};
    // Moves the clips in place, so the checks below read the same vector.
    snap_to_pauses(moments, speech_with_pauses(40, c.pauses), 40, c.low, c.high);
    EXPECT_NEAR(moments[0].start, c.want_start, 1e-6) << c.name;
    EXPECT_NEAR(moments[0].end, c.want_end, 1e-6) << c.name;
    EXPECT_EQ(moments[0].boundary_confidence, c.confidence) << c.name;
  }
}

// One pause, 5.0 to 5.6, lies at the end of the first clip and the start of the second, so both
// are drawn into it across a gap of only 0.2 s. The second clip already ends with the source and
// has no room to move later.
TEST(PauseBoundaries, ClipsNeverRunIntoEachOtherOrPastTheSource) {
  std::vector<Moment> moments = {{0, 5, 0, -20, 66}, {5.2, 10.2, 5.2, -20, 66}};
  snap_to_pauses(moments, speech_with_pauses(10.2, {{5.0, 5.6}}), 10.2, 3.5, 6.5);
  EXPECT_GE(moments[0].start, 0);
  EXPECT_LE(moments[0].end, moments[1].start + 1e-9);
  EXPECT_LE(moments[1].end, 10.2 + 1e-9);
}

TEST(PauseBoundaries, SpeechAndFacesRaiseTheLevelsUsedForTheChoice) {
  LoudnessTrack track = speech_with_pauses(3, {{1.0, 1.5}});
  // The second argument holds one face value a second. Full speech adds 3 dB and a face another 3
  // dB, so second 2, with both, comes to -14 dB.
  const auto levels = choice_levels(track, {0, 0, 1});
  ASSERT_EQ(levels.size(), 3u);
  EXPECT_NEAR(levels[0], -20 + 3, 1e-6);
  EXPECT_LT(levels[1], levels[0]) << "a second half in a pause is quieter and less spoken";
  EXPECT_NEAR(levels[2], -20 + 3 + 3, 1e-6);
}

// A stretch measured alone (as a re-render measures its range) gives the levels the whole
// source's measure gives there, its times from the stretch's start: on the two-person fixture,
// whose voices pause between words.
TEST(LoudnessTrack, AStretchMeasuredAloneHasTheLevelsOfTheWholeMeasureThere) {
  const std::filesystem::path video =
      std::filesystem::path(TARVONI_SOURCE_DIR) / "tests/fixtures/faces/two-speakers-sway.mp4";
  ToolRunner runner;
  const auto whole = measure_loudness(runner, "ffmpeg", video.string(), {});
  ASSERT_TRUE(whole) << whole.error();
  const auto stretch = measure_loudness(runner, "ffmpeg", video.string(), {}, 3.8, 4);
  ASSERT_TRUE(stretch) << stretch.error();
  // Four seconds at ten levels a second make 40, with one frame of leeway at the cut.
  EXPECT_NEAR(static_cast<double>(stretch->levels.size()), 40, 1);
  // Compares eight half-second spans, the first being 0 to 0.5 in the stretch against 3.8 to 4.3
  // in the whole source. Steps of 0.5 are exact in binary, so the last span, ending at 4, is not
  // lost to rounding.
  for (double t = 0; t + 0.5 <= 4; t += 0.5)
    EXPECT_NEAR(stretch->level_between(t, t + 0.5), whole->level_between(3.8 + t, 4.3 + t), 1.5) << "at " << t;
}

}  // namespace
}  // namespace tarvoni::worker
