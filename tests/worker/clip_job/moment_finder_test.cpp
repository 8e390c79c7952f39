#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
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
      if (!c.lengthen_before) {
        EXPECT_EQ(m.boundary_confidence, in_applause ? 0.5 : 1.0) << c.name;
      }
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
    if (i + 1 < spans.size()) {
      EXPECT_GE(into_sentence, 5.4) << spans[i].second;
    }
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

// Faces of a whole source that are handed over only for the seconds asked, round by round: what
// the worker's key-frame search does for find_moments_searching.
struct FacesOnAsk {
  std::vector<double> all;
  std::vector<std::vector<std::size_t>> rounds;
  std::vector<double> known;
  FaceSearch search() {
    return [this](const std::vector<std::size_t>& seconds) -> Result<std::vector<double>> {
      rounds.push_back(seconds);
      for (std::size_t s : seconds) {
        EXPECT_TRUE(s >= known.size() || known[s] == 0) << "second " << s << " searched twice";
        if (known.size() <= s) known.resize(s + 1, 0.0);
        known[s] = s < all.size() ? all[s] : 0.0;
      }
      return known;
    };
  }
  std::size_t seconds_asked() const {
    std::size_t n = 0;
    for (const auto& round : rounds) n += round.size();
    return n;
  }
};

// The same moments to the bit: edges, stretches and every measure.
void expect_same_moments(const std::vector<Moment>& got, const std::vector<Moment>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE("moment " + std::to_string(i));
    EXPECT_EQ(got[i].start, want[i].start);
    EXPECT_EQ(got[i].end, want[i].end);
    EXPECT_EQ(got[i].peak, want[i].peak);
    EXPECT_EQ(got[i].mean_db, want[i].mean_db);
    EXPECT_EQ(got[i].score, want[i].score);
    EXPECT_EQ(got[i].boundary_confidence, want[i].boundary_confidence);
    ASSERT_EQ(got[i].kept.size(), want[i].kept.size());
    for (std::size_t k = 0; k < got[i].kept.size(); ++k) {
      EXPECT_EQ(got[i].kept[k].start, want[i].kept[k].start);
      EXPECT_EQ(got[i].kept[k].end, want[i].kept[k].end);
    }
  }
}

std::vector<double> faces_over(std::size_t seconds, const std::vector<std::pair<std::size_t, std::size_t>>& spans) {
  std::vector<double> faces(seconds + 1, 0.0);
  for (const auto& [from, to] : spans)
    for (std::size_t s = from; s < to && s < faces.size(); ++s) faces[s] = 1.0;
  return faces;
}

TEST(MomentsSearchingFaces, ChooseAsWithEveryFaceKnownWhereFacesReorderNearEqualClips) {
  struct Case {
    const char* name;
    TrackPainter painter;
    std::vector<double> faces;
    MomentLimits limits;
    std::size_t rounds;  // searches of the source
  };
  auto limits = [](int count, double shortest, double longest) {
    MomentLimits l;
    l.count = count;
    l.shortest = shortest;
    l.longest = longest;
    return l;
  };
  std::vector<Case> cases;
  {
    // Twelve passages, every other one a tenth of a second longer: the faces on three of the
    // shorter ones lift them over the longer ones.
    TrackPainter track(260);
    for (int p = 0; p < 12; ++p) track.speech(10 + 20 * p, 18 + 20 * p + 0.1 * (p % 2));
    cases.push_back(
        {"near-equal passages", track, faces_over(260, {{9, 20}, {49, 60}, {89, 100}}), limits(3, 3, 30), 3});
  }
  {
    // A talk longer than a clip, cut between its sentences; faces on a part of it.
    TrackPainter track(200);
    for (double at = 20; at < 140; at += 6) track.speech(at, at + 5.5);
    cases.push_back({"a long talk in pieces", track, faces_over(200, {{60, 80}, {100, 130}}), limits(4, 5, 20), 2});
  }
  {
    // Passages too short for a clip, joined with their neighbours; the level of a joined clip
    // counts its faces.
    TrackPainter track(300);
    track.speech(20, 30).speech(40, 48).speech(120, 128).steady(128, 134, -10).speech(200, 212).speech(220, 226);
    cases.push_back({"joined passages", track, faces_over(300, {{200, 230}}), limits(3, 15, 40), 2});
  }
  {
    // No word anywhere: loud moments ranked by their level, which a face raises by up to 3 dB.
    TrackPainter track(200);
    track.steady(0, 200, -50).steady(20, 26, -20).steady(60, 66, -21).steady(100, 106, -22).steady(140, 146, -19);
    cases.push_back(
        {"loud moments without speech", track, faces_over(200, {{60, 66}, {100, 106}}), limits(2, 3, 30), 2});
  }
  {
    // One clip asked, one candidate a round: three equal passages without a face are searched one
    // after another; the fourth, a little shorter, may still be worth more with faces, so a fourth
    // round searches it.
    TrackPainter track(200);
    track.speech(10, 20).speech(40, 50).speech(70, 80).speech(100, 109.7).speech(130, 135);
    cases.push_back({"rounds of one", track, faces_over(200, {{100, 110}}), limits(1, 3, 30), 4});
  }
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    const double seconds = static_cast<double>(c.painter.track.levels.size()) / 10;
    const auto full = find_moments(c.painter.track, c.faces, seconds, c.limits);
    ASSERT_FALSE(full.empty());
    FacesOnAsk faces{c.faces, {}, {}};
    const auto lazy = find_moments_searching(c.painter.track, seconds, c.limits, faces.search());
    ASSERT_TRUE(lazy) << lazy.error().message();
    expect_same_moments(*lazy, full);
    EXPECT_EQ(faces.rounds.size(), c.rounds);
    EXPECT_LT(faces.seconds_asked(), static_cast<std::size_t>(seconds)) << "only the candidates' seconds";
  }
  // The table holds choices the faces change.
  const Case& first = cases.front();
  EXPECT_NE(spans_in_time_order(find_moments(first.painter.track, {}, 260, first.limits)),
            spans_in_time_order(find_moments(first.painter.track, first.faces, 260, first.limits)));
}

TEST(MomentsSearchingFaces, AgreeWithTheWholeChoiceOnRandomSourcesAndSearchOnlyNearTheChosen) {
  std::mt19937 random(75);
  auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(random); };
  int reordered = 0;
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE("source " + std::to_string(round));
    const double seconds = std::floor(uniform(60, 400));
    TrackPainter track(seconds);
    if (round % 5 == 4) track.steady(0, seconds, -48);
    for (double at = uniform(0, 10); at < seconds - 2; at += uniform(1, 30)) {
      const double to = std::min(seconds, at + uniform(1, 25));
      if (round % 7 == 6)
        track.steady(at, to, uniform(-30, -15));
      else
        track.speech(at, to, uniform(-26, -16));
      at = to;
    }
    std::vector<double> faces(static_cast<std::size_t>(seconds) + 1, 0.0);
    for (double at = uniform(0, 20); at < seconds; at += uniform(2, 40))
      for (auto s = static_cast<std::size_t>(at);
           s < std::min(faces.size(), static_cast<std::size_t>(at + uniform(1, 30))); ++s)
        faces[s] = 1.0;
    MomentLimits limits;
    limits.count = 1 + round % 6;
    limits.shortest = std::array{3.0, 11.5, 20.0, 0.0}[round % 4];
    limits.longest = std::max(limits.shortest, std::array{30.0, 61.5, 15.0}[round % 3]);
    const auto full = find_moments(track.track, faces, seconds, limits);
    FacesOnAsk asked{faces, {}, {}};
    const auto lazy = find_moments_searching(track.track, seconds, limits, asked.search());
    ASSERT_TRUE(lazy);
    expect_same_moments(*lazy, full);
    if (spans_in_time_order(full) != spans_in_time_order(find_moments(track.track, {}, seconds, limits))) ++reordered;
  }
  EXPECT_GT(reordered, 3) << "sources whose faces change the choice";
}

TEST(MomentsSearchingFaces, SearchOnlyTheSecondsOfTheBestCandidatesAndPassAFailedSearchOn) {
  // Three long passages and many short ones: one round searches the best by the most they can be
  // worth, never the short ones far below them.
  TrackPainter track(600);
  track.speech(10, 40).speech(60, 90).speech(110, 140);
  for (double at = 200; at < 590; at += 10) track.speech(at, at + 3);
  MomentLimits limits;
  limits.count = 3;
  limits.shortest = 3;
  limits.longest = 61.5;
  FacesOnAsk asked{std::vector<double>(601, 1.0), {}, {}};
  const auto lazy = find_moments_searching(track.track, 600, limits, asked.search());
  ASSERT_TRUE(lazy);
  expect_same_moments(*lazy, find_moments(track.track, asked.all, 600, limits));
  ASSERT_EQ(asked.rounds.size(), 1u);
  // The three long ones (9.7-40.7 s: 32 seconds each), as many as the clips asked.
  EXPECT_EQ(asked.seconds_asked(), 3 * 32u);
  for (std::size_t s : asked.rounds[0]) EXPECT_LT(s, 270u) << "the short ones late in the source wait";

  const auto failed = find_moments_searching(track.track, 600, limits, [](const std::vector<std::size_t>&) {
    return Result<std::vector<double>>(fail("ffmpeg tidak dapat membaca gambar video."));
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "ffmpeg tidak dapat membaca gambar video.");
}

}  // namespace
}  // namespace tarvoni::worker
