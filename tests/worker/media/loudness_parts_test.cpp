// The sound measured in parts side by side gives the track of one run over the whole source.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <thread>

#include "support/slowness.hpp"
#include "support/temp_home.hpp"
#include "worker/common/tool_log.hpp"
#include "worker/media/loudness_parts.hpp"
#include "worker/worker_harness.hpp"

namespace tarvoni::worker {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;

TEST(LoudnessParts, OneACoreBesideTheDecodingEachShorterThanTheOneBeforeNoneForAShortSource) {
  struct Case {
    double seconds;
    unsigned cores;
    std::vector<std::pair<std::size_t, std::size_t>> parts;  // first frame, frames
  };
  const Case cases[] = {
      {960, 8, {{0, 4164}, {4164, 2498}, {6662, 1499}, {8161, 899}, {9060, 0}}},  // at most five
      {299, 8, {{0, 1374}, {1374, 825}, {2199, 494}, {2693, 0}}},                 // one a minute
      {150.04, 8, {{0, 938}, {938, 0}}},
      {240, 4, {{0, 1224}, {1224, 735}, {1959, 0}}},  // one a core beside the decoding
      {119.9, 8, {}},                                 // under two minutes: one whole run
      {960, 2, {}},
      {0, 8, {}},
      {-1, 8, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::size_t, std::size_t>> got;
    for (const LoudnessPart& part : loudness_parts(c.seconds, c.cores)) got.emplace_back(part.first_frame, part.frames);
    EXPECT_EQ(got, c.parts) << c.seconds << " s on " << c.cores << " cores";
  }
}

void expect_same_track(const LoudnessTrack& whole, const LoudnessTrack& joined, const std::string& name) {
  ASSERT_EQ(joined.levels.size(), whole.levels.size()) << name;
  ASSERT_EQ(joined.sounds.size(), whole.sounds.size()) << name;
  std::size_t differing = 0;
  for (std::size_t i = 0; i < whole.levels.size(); ++i) {
    const FrameSound& a = whole.sounds[i];
    const FrameSound& b = joined.sounds[i];
    const bool same = whole.levels[i] == joined.levels[i] && a.speech_band_db == b.speech_band_db &&
                      a.zero_crossings == b.zero_crossings && a.ripple_db == b.ripple_db;
    if (!same && ++differing <= 3)
      ADD_FAILURE() << name << ": frame " << i << ": level " << joined.levels[i] << " against " << whole.levels[i]
                    << ", speech band " << b.speech_band_db << " against " << a.speech_band_db << ", ripple "
                    << b.ripple_db << " against " << a.ripple_db;
  }
  EXPECT_EQ(differing, 0u) << name;
}

// Parts of `frames` each from the start, the last to the end.
std::vector<LoudnessPart> parts_of(std::size_t frames, std::size_t count) {
  std::vector<LoudnessPart> parts;
  for (std::size_t i = 0; i < count; ++i) parts.push_back({i * frames, i + 1 < count ? frames : 0});
  return parts;
}

// On the talk (speech, then music, then speech with pauses): as recorded (AAC at 16 kHz); at
// 44.1 kHz stereo with the music raised, which the resampler has to bring down to 16 kHz; with
// ten seconds of digital silence in the middle (the speech band's filters run down to nothing and
// start again); and a source of 3.5 s, shorter than a part and its lead-in.
TEST(LoudnessParts, PartsJoinedGiveExactlyTheTrackOfOneWholeRun) {
  const fs::path talk = testing::talk_fixture_video();
  const auto resampled = testing::generated_video(
      "talk-44k-stereo.m4a", {"-i", talk.string(), "-vn", "-af", "volume=enable='between(t,38.5,47.5)':volume=15dB",
                              "-ar", "44100", "-ac", "2", "-c:a", "aac"});
  const auto silent = testing::generated_video(
      "talk-silent-middle.m4a",
      {"-i", talk.string(), "-vn", "-af", "volume=enable='between(t,20,30)':volume=0", "-c:a", "aac"});
  const auto short_one = testing::generated_video("talk-short.m4a", {"-i", talk.string(), "-vn", "-t", "3.5"});
  struct Case {
    fs::path source;
    std::vector<LoudnessPart> parts;
    bool started_ahead = false;  // the decoding started before the measure (as beside the probe)
  };
  const Case cases[] = {
      {talk, parts_of(140, 4)},       {talk, parts_of(17, 12)},  // parts shorter than their lead-in
      {resampled, parts_of(280, 2)},  {resampled, parts_of(101, 6)},
      {silent, parts_of(200, 3)},                                    // a part starting in the silence
      {silent, parts_of(250, 2)},                                    // a part starting as it ends
      {short_one, parts_of(10, 3)},   {short_one, parts_of(30, 4)},  // parts past the end, never started
      {talk, parts_of(140, 4), true}, {resampled, {}, true},         // none: one part of all
      {short_one, {}, true},
  };
  // The tool log tells the parts' runs, and a whole run the parts would fall back to.
  TempDir dir;
  const fs::path log = dir.path() / "tools.jsonl";
  testing::ScopedEnvironment environment;
  environment.set(std::string(kToolLogVariable), log.string());
  ToolRunner runner;
  for (const Case& c : cases) {
    const std::string name = c.source.filename().string() + " in " + std::to_string(c.parts.size()) + " parts of " +
                             std::to_string(c.parts.empty() ? 0 : c.parts[0].frames) +
                             (c.started_ahead ? ", started ahead" : "");
    const auto whole = measure_loudness(runner, "ffmpeg", c.source.string(), {});
    ASSERT_TRUE(whole) << whole.error();
    ASSERT_GT(whole->levels.size(), 30u) << name;
    fs::remove(log);
    double last = 0;
    std::optional<SoundDecoding> started;
    if (c.started_ahead) {
      started.emplace("ffmpeg", c.source.string());
      std::this_thread::sleep_for(300ms);  // what it writes meanwhile is kept for the measure
    }
    const auto joined = measure_loudness_in_parts(
        runner, "ffmpeg", c.source.string(), c.parts, [&](double seconds) { last = seconds; },
        started ? &*started : nullptr);
    ASSERT_TRUE(joined) << name << ": " << joined.error();
    expect_same_track(*whole, *joined, name);
    std::size_t parts_run = 0;
    std::size_t whole_runs = 0;
    std::ifstream lines(log);
    for (std::string line; std::getline(lines, line);) {
      parts_run += line.find(R"("-f","f32le","-ar")") != std::string::npos;
      whole_runs += line.find(c.source.string()) != std::string::npos && line.find("astats") != std::string::npos;
    }
    EXPECT_GE(parts_run, c.parts.size() < 2 ? 1u : 2u) << name;
    EXPECT_EQ(whole_runs, 0u) << name << ": fell back to one whole run";
    EXPECT_NEAR(last, static_cast<double>(whole->levels.size()) / 10, 0.01) << name << ": progress reaches the end";
  }
}

// A stand-in ffmpeg that runs the real one but does `part` instead for the parts' runs (those that
// read samples from standard input).
fs::path ffmpeg_whose_parts(TempDir& dir, const std::string& part) {
  const fs::path tool = dir.write_file("parts-ffmpeg",
                                       "#!/bin/sh\n"
                                       "case \"$*\" in *'-f f32le -ar'*) " +
                                           part +
                                           " ;; esac\n"
                                           "exec ffmpeg \"$@\"\n");
  fs::permissions(tool, fs::perms::owner_all);
  return tool;
}

TEST(LoudnessParts, ADecodingOrAPartThatFailsFailsTheMeasureWithItsError) {
  TempDir dir;
  const fs::path failing = ffmpeg_whose_parts(dir, "echo 'Part went wrong' >&2; exit 1");
  ToolRunner runner;
  const auto broken =
      measure_loudness_in_parts(runner, failing.string(), testing::talk_fixture_video().string(), parts_of(200, 3), {});
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message(), "Suara video tidak dapat diukur (Part went wrong).");

  const auto missing =
      measure_loudness_in_parts(runner, "ffmpeg", (dir.path() / "missing.mp4").string(), parts_of(200, 3), {});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message().starts_with("Suara video tidak dapat diukur (")) << missing.error();
  EXPECT_NE(missing.error().message().find("No such file"), std::string::npos) << missing.error();
}

TEST(LoudnessParts, CancellingTheJobStopsTheDecodingAndEveryPart) {
  TempDir dir;
  // Parts that never end; the marker finds any left behind.
  const std::string marker = (dir.path() / "hanging-part").string();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(testing::scaled(60s)).count();
  const fs::path hanging = ffmpeg_whose_parts(
      dir, "exec /usr/bin/python3 -c 'import time; time.sleep(" + std::to_string(seconds) + ")' '" + marker + "'");
  ToolRunner runner;
  auto measuring = std::async(std::launch::async, [&] {
    return measure_loudness_in_parts(runner, hanging.string(), testing::talk_fixture_video().string(), parts_of(100, 4),
                                     {});
  });
  const auto give_up = std::chrono::steady_clock::now() + testing::scaled(20s);
  while (testing::processes_mentioning(marker).size() < 4 && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(50ms);
  ASSERT_EQ(testing::processes_mentioning(marker).size(), 4u) << "the parts never all started";
  const auto cancelled_at = std::chrono::steady_clock::now();
  runner.cancel();
  ASSERT_EQ(measuring.wait_for(testing::scaled(2s)), std::future_status::ready) << "the measure outlived the cancel";
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled_at, testing::scaled(1s));
  const auto result = measuring.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), kToolCancelled);
  EXPECT_TRUE(testing::processes_mentioning(marker).empty()) << "a part outlived the cancel";
}

// A decoding started ahead of its measure keeps two minutes of samples at most: on a longer
// source it waits there (its run is still under way long after a whole decode would have ended),
// and the measure that takes it then gets the whole track all the same. One dropped untaken stops.
TEST(LoudnessParts, ADecodingStartedAheadWaitsAtItsBoundAndStopsWhenDropped) {
  const fs::path source = testing::generated_video(
      "tone-4min.m4a", {"-f", "lavfi", "-i", "sine=frequency=440:duration=240", "-af", "volume=0.3", "-c:a", "aac"});
  ToolRunner runner;
  const auto whole = measure_loudness(runner, "ffmpeg", source.string(), {});
  ASSERT_TRUE(whole) << whole.error();
  {
    SoundDecoding started("ffmpeg", source.string());
    std::this_thread::sleep_for(testing::scaled(1500ms));
    EXPECT_EQ(testing::processes_mentioning(source.string()).size(), 1u) << "the decoding did not wait for its measure";
    const auto joined = measure_loudness_in_parts(runner, "ffmpeg", source.string(), parts_of(600, 3), {}, &started);
    ASSERT_TRUE(joined) << joined.error();
    expect_same_track(*whole, *joined, "taken at its bound");
  }
  const auto dropped_at = std::chrono::steady_clock::now();
  {
    SoundDecoding dropped("ffmpeg", source.string());
    std::this_thread::sleep_for(300ms);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - dropped_at, testing::scaled(2s));
  EXPECT_TRUE(testing::processes_mentioning(source.string()).empty()) << "a dropped decoding outlived its owner";
}

}  // namespace
}  // namespace tarvoni::worker
