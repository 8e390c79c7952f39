// Telling speech from music, hum, hiss and silence: frame by frame on painted frames, and second
// by second on the talk fixture as ffmpeg measures it.
#include <gtest/gtest.h>

#include <cmath>

#include "worker/media/voice_activity.hpp"
#include "worker/worker_harness.hpp"

namespace tarvoni::worker {
namespace {

TEST(VoiceActivity, AFrameIsVoiceLikeByItsBandItsZeroCrossingsAndItsRipple) {
  struct Case {
    const char* name;
    FrameSound sound;
    bool voice;
  };
  const Case cases[] = {
      {"a voice", {-2.0, 0.12, 10.0}, true},     {"a low voice, much of it under 300 Hz", {-6.0, 0.06, 9.0}, true},
      {"hiss", {-6.0, 0.5, 8.0}, false},         {"a hum under the speech band", {-25.0, 0.01, 8.0}, false},
      {"a held note", {-2.0, 0.05, 2.5}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(voice_like(c.sound), c.voice) << c.name;
}

// Seconds of the talk that are wholly inside (or wholly outside, 1 s away from) a part.
void expect_speech_where_spoken(const LoudnessTrack& track, const std::vector<testing::TalkPart>& parts,
                                const std::string& name) {
  const std::vector<bool> speech = speech_seconds(track);
  ASSERT_GE(speech.size(), 55u) << name;
  for (const auto& part : parts) {
    int inside = 0, spoken = 0;
    for (auto s = static_cast<std::size_t>(std::ceil(part.start)); s + 1 <= part.end && s < speech.size(); ++s) {
      ++inside;
      spoken += speech[s];
    }
    if (part.speech)
      EXPECT_GE(spoken, inside * 7 / 10) << name << ": speech at " << part.start << "-" << part.end;
    else
      EXPECT_EQ(spoken, 0) << name << ": music at " << part.start << "-" << part.end;
  }
  for (std::size_t s = 0; s < speech.size(); ++s) {
    bool near_speech = false;
    for (const auto& part : parts) near_speech |= part.speech && s + 2 > part.start && s < part.end + 1;
    if (!near_speech) {
      EXPECT_FALSE(speech[s]) << name << ": second " << s;
    }
  }
}

TEST(VoiceActivity, FindsTheSpokenPassagesOfTheTalkAndNotItsMusicOrSilence) {
  const auto parts = testing::talk_fixture_parts();
  ToolRunner runner;
  auto track = measure_loudness(runner, "ffmpeg", testing::talk_fixture_video().string(), {});
  ASSERT_TRUE(track) << track.error();
  ASSERT_EQ(track->sounds.size(), track->levels.size());
  expect_speech_where_spoken(*track, parts, "as recorded");

  // The music raised 15 dB, as loud as the speech: still no speech.
  const auto loud_music = testing::generated_video("talk-loud-music.m4a",
                                                   {"-i", testing::talk_fixture_video().string(), "-vn", "-af",
                                                    "volume=enable='between(t,38.5,47.5)':volume=15dB", "-c:a", "aac"});
  auto louder = measure_loudness(runner, "ffmpeg", loud_music.string(), {});
  ASSERT_TRUE(louder) << louder.error();
  expect_speech_where_spoken(*louder, parts, "music raised");
}

}  // namespace
}  // namespace tarvoni::worker
