/*
 * Checks how quiet material is kept out of clips, on one synthetic loudness track of room tone,
 * faint music and speech. The first test judges spans by their loudest second and filters a list
 * of moments with the same rule; the second trims the quiet edges of moments in place.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "worker/clip_job/audible_moments.hpp"

namespace tarvoni::worker {
namespace {

// 30 s of tenth-second frames: room tone at -87 dB, a faint music bed (-52 dB with single frames
// reaching -40 dB, as a trailer's bed under a voice-over) from 10 s to 20 s, speech at -25 dB
// from 22 s to 26 s.
LoudnessTrack room_music_speech() {
  LoudnessTrack track;
  for (int i = 0; i < 300; ++i) {
    double level = -87;
    if (i >= 100 && i < 200) level = i % 10 == 0 ? -40 : -52;
    // Every fourth frame dips to -60 dB, so the last loud frame is 258 and speech is heard until
    // 25.9 s, not 26 s.
    if (i >= 220 && i < 260) level = i % 4 == 3 ? -60 : -25;
    track.levels.push_back(level);
  }
  return track;
}

Moment span(double start, double end) {
  Moment moment;
  moment.start = start;
  moment.end = end;
  return moment;
}

TEST(AudibleMoments, AClipWhoseSoundStaysBelowMinus45DbIsLeftOutWhateverItsLoudestFrame) {
  const LoudnessTrack track = room_music_speech();
  struct Case {
    const char* name;
    double start, end;
    bool audible;
  };
  // In 15 to 22.5 s just the last half second is speech, and that is enough to keep the span.
  const Case cases[] = {
      {"room tone", 0.2, 9.5, false},
      {"faint music bed with -40 dB frames", 10, 20, false},
      {"speech", 22, 26, true},
      {"room tone ending on the first words", 15, 22.5, true},
      {"shorter than a second, in the speech", 23, 23.5, true},
      {"beyond the track", 40, 50, false},
      {"empty", 24, 24, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(!stays_inaudible(track, c.start, c.end), c.audible)
        << c.name << ": " << loudest_second_db(track, c.start, c.end);
  EXPECT_NEAR(loudest_second_db(track, 0, 5), -87, 1e-9);

  const auto kept = audible_moments({span(0.2, 9.5), span(22, 26), span(10, 20), span(21, 27)}, track);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].start, 22);
  // The later start comes first: kept moments stay in the order given, not sorted by time.
  EXPECT_EQ(kept[1].start, 21);
}

TEST(AudibleMoments, InaudibleOpeningsAndEndingsAreTrimmedToALeadAndATail) {
  const LoudnessTrack track = room_music_speech();
  struct Case {
    const char* name;
    Moment moment;
    double shortest;
    double start, end;
  };
  // Speech from 22 to 25.9 s with a 0.5 s lead and 1.5 s tail gives 21.5 to 27.4. For a shortest
  // length of 8 those 5.9 s lack 2.1, so each side gets 1.05 back: 20.45 to 28.45.
  const Case cases[] = {
      {"room tone and a faint bed before the speech, room tone after", span(12, 29), 0.5, 21.5, 27.4},
      {"heard from the start to the end", span(22.5, 25.5), 0.5, 22.5, 25.5},
      {"trimmed below the shortest: time given back on both sides", span(20, 30), 8, 20.45, 28.45},
      {"heard nowhere: left for the filter", span(0, 9), 0.5, 0, 9},
  };
  for (const auto& c : cases) {
    std::vector<Moment> moments = {c.moment};
    trim_inaudible_edges(moments, track, 0.5, 1.5, c.shortest);
    EXPECT_NEAR(moments[0].start, c.start, 1e-6) << c.name;
    EXPECT_NEAR(moments[0].end, c.end, 1e-6) << c.name;
  }
}

}  // namespace
}  // namespace tarvoni::worker
