#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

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
    for (auto i = static_cast<std::size_t>(from * 10); i < static_cast<std::size_t>(to * 10); ++i)
      track.levels[i] = level;
    return *this;
  }
};

std::vector<std::pair<double, double>> spans_in_time_order(std::vector<Moment> moments) {
  std::ranges::sort(moments, {}, &Moment::start);
  std::vector<std::pair<double, double>> spans;
  for (const auto& m : moments) spans.emplace_back(m.start, m.end);
  return spans;
}

void expect_spans(const std::vector<Moment>& moments, const std::vector<std::pair<double, double>>& want,
                  const std::string& name) {
  const auto spans = spans_in_time_order(moments);
  ASSERT_EQ(spans.size(), want.size()) << name;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    EXPECT_NEAR(spans[i].first, want[i].first, 1e-6) << name << " clip " << i;
    EXPECT_NEAR(spans[i].second, want[i].second, 1e-6) << name << " clip " << i;
  }
}

TEST(MomentFinder, ClipsRunFromTheirFirstSoundToTheirLastAndNeverFillWithSilence) {
  // Speech at three places (the second followed by 6 s of applause), quiet music, silence
  // elsewhere. The sound of the passages: 20.0-29.9, 120.0-130.9 (the applause counts as a reaction
  // for kReactionReach seconds after the last word, and the second after that sounds beside it)
  // and 200.0-211.9.
  TrackPainter five_minutes(300);
  five_minutes.speech(20, 30).steady(50, 100, -38).speech(120, 128).steady(128, 134, -10).speech(200, 212);
  struct Case {
    const char* name;
    double shortest, longest;
    bool lengthen_before;
    std::vector<std::pair<double, double>> spans;
  };
  const Case cases[] = {
      // Auto: each clip from 0.3 s before its first sound to 0.7 s after its last.
      {"auto", 3, 61.5, false, {{19.7, 30.6}, {119.7, 131.7}, {199.7, 212.6}}},
      // A passage a little short of the range takes up to 1.5 s of its own pause after it.
      {"11.5-40 s", 11.5, 40, false, {{19.7, 31.2}, {119.7, 131.7}, {199.7, 212.6}}},
      // Passages that even 1.5 s after and 0.5 s before would not bring into the range are joined
      // with a neighbour, the silence between them cut short: the one that says the most wins.
      {"15-40 s", 15, 40, false, {{119.7, 212.6}}},
      // A live hook's clip keeps its length with the time before its moment and ends with it.
      {"live hook", 58.5, 61.5, true, {{0, 58.5}, {73.2, 131.7}, {154.1, 212.6}}},
  };
  for (const auto& c : cases) {
    MomentLimits limits;
    limits.count = 5;
    limits.shortest = c.shortest;
    limits.longest = c.longest;
    limits.lengthen_before = c.lengthen_before;
    const auto moments = find_moments(five_minutes.track, {}, 300, limits);
    expect_spans(moments, c.spans, c.name);
    for (const auto& m : moments) {
      EXPECT_GT(m.score, 0) << c.name;
      EXPECT_GE(m.peak, std::floor(m.start)) << c.name;
      EXPECT_LT(m.peak, m.end) << c.name;
      // Every end lies in a pause but the one inside the applause, which goes on past the reach.
      const bool in_applause = m.end > 128 && m.end < 134;
      if (!c.lengthen_before) EXPECT_EQ(m.boundary_confidence, in_applause ? 0.5 : 1.0) << c.name;
    }
  }
}

TEST(MomentFinder, PassagesApartByALongPauseAreTwoClipsAndALongTalkIsCutBetweenPhrases) {
  TrackPainter track(120);
  // Two sentences 1.2 s apart make one passage; 2 s of silence later comes another.
  track.speech(10, 15).speech(16.2, 20).speech(22, 26);
  // A talk of 40 s with a pause of 0.5 s every 6 s (between sentences).
  for (double at = 40; at < 80; at += 6) track.speech(at, std::min(at + 5.5, 80.0));
  MomentLimits limits;
  limits.count = 10;
  limits.shortest = 3;
  limits.longest = 20;
  const auto spans = spans_in_time_order(find_moments(track.track, {}, 120, limits));
  ASSERT_GE(spans.size(), 4u);
  EXPECT_NEAR(spans[0].first, 9.7, 1e-6);
  EXPECT_NEAR(spans[0].second, 20.6, 1e-6) << "the 1.2 s pause does not end the passage";
  EXPECT_NEAR(spans[1].first, 21.7, 1e-6) << "the 2 s silence does";
  EXPECT_NEAR(spans[1].second, 26.6, 1e-6);
  for (std::size_t i = 2; i < spans.size(); ++i) {
    EXPECT_LE(spans[i].second - spans[i].first, 20 + 1e-6);
    EXPECT_GE(spans[i].first, i > 2 ? spans[i - 1].second - 1e-6 : 39.7 - 1e-6);
    // Each piece but the last ends in the pause after a sentence: 5.5 s of speech, then 0.5 s.
    const double into_sentence = std::fmod(spans[i].second - 40 + 1e-6, 6.0);
    if (i + 1 < spans.size()) EXPECT_GE(into_sentence, 5.4) << spans[i].second;
  }
  EXPECT_GE(spans.back().second, 79.4) << "the talk is used to its end";
}

TEST(MomentFinder, ALoudSoundIsAMomentOnlyAsAReactionToSpeechAndAFaceWithoutSoundIsNone) {
  TrackPainter track(200);
  // A burst long before anyone speaks (music, a door), speech, and applause right after it.
  track.steady(0, 200, -45).steady(60, 64, -12).speech(100, 130).steady(130, 132, -10);
  std::vector<double> faces(200, 0.0);
  for (std::size_t s = 20; s < 30; ++s) faces[s] = 1.0;  // a face on screen over the quiet hum
  MomentLimits limits;
  limits.count = 5;
  limits.shortest = 3;
  limits.longest = 60;
  const auto spans = spans_in_time_order(find_moments(track.track, faces, 200, limits));
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_NEAR(spans[0].first, 99.7, 1e-6);
  EXPECT_NEAR(spans[0].second, 132.7, 1e-6) << "the applause belongs to the speech";
  // Without speech, a burst far over the quiet floor is a reaction; a hum is none.
  TrackPainter no_speech(60);
  no_speech.steady(20, 24, -20).steady(30, 60, -45);
  const auto reactions = spans_in_time_order(find_moments(no_speech.track, std::vector<double>(60, 1.0), 60, limits));
  ASSERT_EQ(reactions.size(), 1u);
  EXPECT_NEAR(reactions[0].first, 19.7, 1e-6);
}

// A track that also carries what each frame sounds like: a voice (in the speech band, ripple of
// syllables), a hiss (crossing zero on most samples) or a held note (no ripple).
struct SoundPainter {
  LoudnessTrack track;
  static constexpr FrameSound kVoice{-1, 0.1, 10};
  static constexpr FrameSound kHiss{-10, 0.6, 8};
  static constexpr FrameSound kNote{-3, 0.1, 2};
  explicit SoundPainter(double seconds) {
    track.levels.assign(static_cast<std::size_t>(seconds * 10), -70.0);
    track.sounds.assign(track.levels.size(), kNote);
  }
  SoundPainter& paint(double from, double to, const std::vector<double>& levels, FrameSound sound) {
    for (auto i = static_cast<std::size_t>(std::lround(from * 10)); i < static_cast<std::size_t>(std::lround(to * 10));
         ++i) {
      track.levels[i] = levels[i % levels.size()];
      track.sounds[i] = sound;
    }
    return *this;
  }
};

TEST(MomentFinder, AClipStartsBeforeItsFirstWordAndEndsAfterItsLastOverSilenceOrMusic) {
  // Syllables over a pause: they swing well over 4 dB. Over a music bed the bed fills the pauses,
  // and the syllables swing less.
  const std::vector<double> clear = {-15, -27, -20, -70};
  const std::vector<double> over_bed = {-19, -23, -20, -24};
  struct Case {
    const char* name;
    SoundPainter painter;
    double first_word, last_word;  // where the passage's first sound starts and its last one ends
  };
  const Case cases[] = {
      // "So." hissed alone at 9.6 s, in a second that is mostly pause, before speech from 10 s.
      {"a hissed first word",
       std::move(
           SoundPainter(30).paint(9.6, 9.9, {-22}, SoundPainter::kHiss).paint(10, 16, clear, SoundPainter::kVoice)),
       9.6, 16},
      // Music (a held note, once a second a voice-like beat) from 3 s to 27 s; speech over it from
      // 10 s to 20 s that swings like speech over silence only now and then.
      {"a music bed", std::move([&] {
         SoundPainter painter(30);
         painter.paint(3, 27, {-28}, SoundPainter::kNote);
         for (double at = 3.1; at < 27; at += 1) painter.paint(at, at + 0.1, {-25}, SoundPainter::kVoice);
         painter.paint(10, 20, over_bed, SoundPainter::kVoice)
             .paint(10, 11, clear, SoundPainter::kVoice)
             .paint(15, 16, clear, SoundPainter::kVoice);
         return painter;
       }()),
       10, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MomentLimits limits;
    limits.shortest = 3;
    limits.longest = 60;
    const auto moments = find_moments(c.painter.track, {}, 30, limits);
    ASSERT_EQ(moments.size(), 1u) << "one passage, not cut inside";
    EXPECT_GE(moments[0].start, c.first_word - 0.45) << "no more than a short lead-in";
    EXPECT_LE(moments[0].start, c.first_word - 0.1) << "the first word whole, with a little pause before it";
    EXPECT_GE(moments[0].end, c.last_word + 0.1);
    EXPECT_LE(moments[0].end, c.last_word + 1.0);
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
