// Framing of a clip: which mode the options give, the crop size, the crop path that follows a
// face (on made-up samples and on a real talk), and the encoder settings of each render quality.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "worker/common/tool_runner.hpp"
#include "worker/media/framing.hpp"
#include "worker/media/render_settings.hpp"
#include "worker/media/sound_sync.hpp"

namespace tarvoni::worker {
namespace {

namespace fs = std::filesystem;

TEST(Framing, OptionsChooseTheModeAndSayWhenOneFallsBack) {
  struct Case {
    const char* options;
    const char* used;
    bool noted;
  };
  const Case cases[] = {
      {R"({})", "face", false},
      {R"({"framing_mode":"auto","detect_faces":true,"smart_framing":true})", "face", false},
      {R"({"framing_mode":"auto","smart_framing":false})", "center", false},
      {R"({"framing_mode":"face","smart_framing":false})", "face", false},
      {R"({"framing_mode":"auto","detect_faces":false})", "center", true},
      {R"({"framing_mode":"CENTER"})", "center", false},
      {R"({"framing_mode":"fill"})", "center", false},
      {R"({"framing_mode":"fit"})", "fit", false},
      {R"({"framing_mode":"spiral"})", "center", true},
      {R"({"smart_layout_layout":"gameplay_only"})", "fit", false},
      {R"({"smart_layout_layout":"two_speaker_split"})", "face", true},
      {R"({"smart_layout_layout":"cam_bottom"})", "face", true},
      {R"({"smart_layout_layout":"two_speaker_split","smart_layout_enabled":false})", "face", false},
  };
  for (const auto& c : cases) {
    const auto choice = framing_choice(Json::parse(c.options));
    EXPECT_EQ(choice.used, c.used) << c.options;
    EXPECT_EQ(!choice.note.empty(), c.noted) << c.options << ": " << choice.note;
  }
  const auto zoomed = framing_choice(Json::parse(R"({"crop_zoom":9,"crop_pan_x":-3,"crop_pan_y":0.5})"));
  EXPECT_EQ(zoomed.zoom, 2);
  EXPECT_EQ(zoomed.pan_x, -1);
  EXPECT_EQ(zoomed.pan_y, 0.5);
}

TEST(Framing, CropIsTheLargestWindowOfTheRatioMadeSmallerByTheZoom) {
  struct Case {
    int width, height;
    OutputRatio ratio;
    double zoom;
    int crop_width, crop_height;
  };
  const Case cases[] = {
      {1920, 1080, {9, 16, "tiktok"}, 1, 606, 1080}, {1920, 1080, {16, 9, "landscape"}, 1, 1920, 1080},
      {1920, 1080, {1, 1, "square"}, 2, 540, 540},   {1080, 1920, {16, 9, "landscape"}, 1, 1080, 606},
      {320, 240, {4, 5, "portrait"}, 1, 192, 240},
  };
  for (const auto& c : cases) {
    const auto crop = crop_size(c.width, c.height, c.ratio, c.zoom);
    EXPECT_EQ(crop.width, c.crop_width) << c.width << "x" << c.height << " " << c.ratio.text();
    EXPECT_EQ(crop.height, c.crop_height) << c.width << "x" << c.height << " " << c.ratio.text();
  }
}

std::vector<FaceSample> face_track(const std::vector<double>& centres_x, double step = 0.25) {
  std::vector<FaceSample> samples;
  for (std::size_t i = 0; i < centres_x.size(); ++i) {
    FaceSample sample{static_cast<double>(i) * step, {}};
    if (centres_x[i] >= 0) sample.faces.push_back({centres_x[i] - 0.05, 0.3, 0.1, 0.18});
    samples.push_back(sample);
  }
  return samples;
}

double x_at(const std::vector<CropKey>& keys, double time) {
  if (time <= keys.front().time) return keys.front().x;
  for (std::size_t i = 1; i < keys.size(); ++i)
    if (time <= keys[i].time)
      return keys[i - 1].x +
             (keys[i].x - keys[i - 1].x) * (time - keys[i - 1].time) / (keys[i].time - keys[i - 1].time);
  return keys.back().x;
}

TEST(Framing, TheCropFollowsAFaceThatCrossesThePictureSmoothly) {
  const CropSize crop{606, 1080};
  std::vector<double> centres;
  for (int i = 0; i <= 32; ++i) centres.push_back(0.1 + 0.8 * i / 32.0);
  const auto keys = plan_crop_path(face_track(centres), 1920, 1080, crop);
  ASSERT_GE(keys.size(), 2u);
  // Opens on the face (clamped at the left edge) and ends near it at the right.
  EXPECT_EQ(keys.front().x, 0);
  EXPECT_NEAR(keys.back().x + crop.width / 2.0, 0.9 * 1920, 0.12 * 1920);
  // Never moves backwards, never jumps.
  for (std::size_t i = 1; i < keys.size(); ++i) {
    EXPECT_GE(keys[i].x, keys[i - 1].x);
    const double speed = (keys[i].x - keys[i - 1].x) / (keys[i].time - keys[i - 1].time);
    EXPECT_LT(speed, 1920.0) << "at " << keys[i].time;
  }
}

TEST(Framing, SmallMovesOfTheFaceLeaveTheCropStillAndALostFaceBringsItBackToTheCentre) {
  const CropSize crop{606, 1080};
  // A face at 30 % of the width that jitters by 2 % of the width.
  std::vector<double> jitter;
  for (int i = 0; i < 20; ++i) jitter.push_back(i % 2 ? 0.31 : 0.29);
  const auto still = plan_crop_path(face_track(jitter), 1920, 1080, crop);
  for (const auto& key : still) EXPECT_EQ(key.x, still.front().x) << "at " << key.time;

  // The face leaves after 2 s: the crop stays for the hold time, then eases to the centre.
  std::vector<double> leaving(9, 0.2);
  leaving.resize(40, -1);
  const auto keys = plan_crop_path(face_track(leaving), 1920, 1080, crop);
  const double face_x = keys.front().x;
  EXPECT_EQ(x_at(keys, 2.75), face_x);
  const double centre = (1920 - 606) / 2.0;
  // Back near the centre: within the dead zone, where the crop stops moving.
  EXPECT_NEAR(x_at(keys, 9.75), centre, 0.08 * 606 + 1);
  EXPECT_GT(x_at(keys, 9.75), face_x + 100);

  // No face at all: the centre throughout.
  const auto empty = plan_crop_path(face_track(std::vector<double>(8, -1)), 1920, 1080, crop);
  for (const auto& key : empty) EXPECT_EQ(key.x, std::round(centre));
  EXPECT_EQ(plan_crop_path({}, 1920, 1080, crop).size(), 1u);
}

// Who the crop follows when the main face is lost for 2.5 s (from 2 s) and another face is seen
// all along: a small one in the background waits behind the lost speaker, a face of the
// speaker's size takes over once the hold is over, and the crop then stays with it.
TEST(Framing, ALostSpeakerIsHeldAndOnlyAFaceOfItsSizeTakesOver) {
  const CropSize crop{606, 1080};
  struct Case {
    const char* what;
    double other_width;
    double hold;
    bool followed_other;
  };
  const Case cases[] = {
      {"small face behind", 0.04, 3.0, false},
      {"second speaker, hold longer than the miss", 0.09, 3.0, false},
      {"second speaker, hold shorter than the miss", 0.09, 1.0, true},
  };
  for (const auto& c : cases) {
    std::vector<FaceSample> samples;
    for (int i = 0; i <= 32; ++i) {
      const double t = i * 0.25;
      FaceSample sample{t, {{0.75, 0.3, c.other_width, c.other_width * 1.8}}};
      if (t < 2 || t > 4.5) sample.faces.push_back({0.2, 0.3, 0.1, 0.18});
      samples.push_back(sample);
    }
    FollowTuning tuning;
    tuning.hold_seconds = c.hold;
    const auto keys = plan_crop_path(samples, 1920, 1080, crop, tuning);
    const double speaker_x = keys.front().x;
    EXPECT_NEAR(speaker_x + crop.width / 2.0, 0.25 * 1920, 2) << c.what;
    double farthest = 0;
    for (const auto& key : keys) farthest = std::max(farthest, key.x - speaker_x);
    EXPECT_EQ(farthest > 300, c.followed_other) << c.what << ": moved by " << farthest;
    // Whoever it follows, it keeps: the crop stays on the other one when the speaker comes back.
    EXPECT_EQ(std::abs(x_at(keys, 8) - speaker_x) <= 0.08 * crop.width + 1, !c.followed_other) << c.what;
  }
}

// Who the crop follows with the faces' mouth motion: a large still face on the left, a smaller
// one on the right whose mouth moves (grey levels a sample) from `from` to `to` seconds.
TEST(Framing, TheFaceThatSpeaksForASecondOrMoreIsFollowedWhateverItsSize) {
  const CropSize crop{606, 1080};
  struct Case {
    const char* what;
    double from;
    double to;
    double motion;
    bool measured;
    double speaker_share;  // of the samples with the crop on the small face
  };
  const Case cases[] = {
      {"no mouths measured: the larger face", 0, 8, 6, false, 0},
      {"speaks all along: opens on it and stays", 0, 8, 6, true, 1},
      {"speaks from 3 s: the crop goes over as it starts", 3, 8, 6, true, 0.6},
      {"a half-second twitch is no speech", 3, 3.5, 6, true, 0},
      {"a ripple under the floor is no speech", 0, 8, 0.5, true, 0},
  };
  for (const auto& c : cases) {
    std::vector<FaceSample> samples;
    MouthMotion mouths;
    for (int i = 0; i <= 32; ++i) {
      const double t = i * 0.25;
      samples.push_back({t, {{0.15, 0.3, 0.12, 0.21}, {0.75, 0.3, 0.08, 0.14}}});
      const bool speaking = t >= c.from && t <= c.to;
      if (c.measured) mouths.push_back({0.3, i > 0 && speaking ? c.motion : 0.2});
    }
    const auto keys = plan_crop_path(samples, 1920, 1080, crop, {}, mouths);
    int on_speaker = 0;
    for (const auto& sample : samples) {
      const double left = x_at(keys, sample.time);
      on_speaker += left <= 0.75 * 1920 && left + crop.width >= 0.83 * 1920;
    }
    EXPECT_NEAR(static_cast<double>(on_speaker) / static_cast<double>(samples.size()), c.speaker_share, 0.1) << c.what;
  }
}

// Who the crop follows when the sound is given too: a speaker on the left whose mouth moves in
// their words (a second of speech, half a second of pause) and a listener on the right whose head
// sways all along, so that their mouth's picture changes more than the speaker's at every sample.
TEST(Framing, TheFaceWhoseMouthFollowsTheSoundSpeaksNotTheOneThatSwaysMore) {
  const CropSize crop{606, 1080};
  std::vector<FaceSample> samples;
  MouthMotion mouths;
  std::vector<double> words;   // the level of the speaker's voice
  std::vector<double> steady;  // a sound that never falls silent (a music bed)
  for (int i = 0; i <= 40; ++i) {
    const double t = i * 0.25;
    samples.push_back({t, {{0.1, 0.3, 0.12, 0.21}, {0.78, 0.3, 0.12, 0.21}}});
    const bool word = std::fmod(t, 1.5) < 1.0;
    const double sway = 6 + 1.5 * std::sin(2 * M_PI * t / 1.3);
    mouths.push_back({i == 0 ? 0.0 : word ? 2.5 : 0.5, i == 0 ? 0.0 : sway});
    words.push_back(word ? -20.0 : -60.0);
    steady.push_back(-20.0);
  }
  auto share_on_speaker = [&](const std::vector<CropKey>& keys) {
    int on = 0;
    for (const auto& sample : samples) on += x_at(keys, sample.time) + crop.width <= 0.5 * 1920;
    return static_cast<double>(on) / static_cast<double>(samples.size());
  };
  const auto by_motion = plan_crop_path(samples, 1920, 1080, crop, {}, mouths);
  EXPECT_LT(share_on_speaker(by_motion), 0.1) << "the sway alone takes the crop";
  EXPECT_GE(share_on_speaker(plan_crop_path(samples, 1920, 1080, crop, {}, mouths, words)), 0.9);

  // A sound that tells nothing leaves the motion's choice as it was, to the key.
  auto same_keys = [](const std::vector<CropKey>& a, const std::vector<CropKey>& b) {
    return std::ranges::equal(
        a, b, [](const CropKey& p, const CropKey& q) { return p.time == q.time && p.x == q.x && p.y == q.y; });
  };
  EXPECT_TRUE(same_keys(plan_crop_path(samples, 1920, 1080, crop, {}, mouths, steady), by_motion));
  EXPECT_TRUE(same_keys(plan_crop_path(samples, 1920, 1080, crop, {}, mouths, {-20.0, -60.0}), by_motion))
      << "levels of other samples";
}

// The face follower on a talk made of real pictures and footage (tests/fixtures/faces/README.md):
// faces sampled as a clip job samples them and the crop path planned from them keep the main
// face in the portrait crop while it turns, is lost for a while, and a smaller face sits behind.
const fs::path kTalk = fs::path(TARVONI_SOURCE_DIR) / "tests/fixtures/faces/talk-turn-background-face-528p.mp4";
constexpr int kWidth = 720;
constexpr int kHeight = 528;

// Where the main face is (its middle across and its width, source px) at a sampled moment.
struct MainFace {
  double time;
  double centre;
  double width;
};

// Samples are 4 a second from 0. The first shot: the woman in front (the man behind her, at
// 460-515 px, is not the main face). Then the speaker on the left, tilted from 5.8 s to 8.05 s,
// hidden from 9.55 s to 10.55 s (those moments and the ones at their edges are left out), and a
// smaller face on the right from 4.8 s.
std::vector<MainFace> main_faces() {
  std::vector<MainFace> faces = {{0.00, 287, 152}, {0.25, 323, 170}, {0.50, 363, 182}, {0.75, 357, 174},
                                 {1.00, 347, 179}, {1.25, 312, 151}, {1.50, 304, 143}, {1.75, 309, 156},
                                 {2.00, 310, 170}, {2.25, 310, 189}, {2.50, 300, 177}, {2.75, 307, 182},
                                 {3.00, 352, 146}, {3.25, 345, 150}, {3.50, 345, 150}, {3.75, 316, 147}};
  for (double t = 4.0; t < 11.6; t += 0.25) {
    if (t < 5.8)
      faces.push_back({t, 210, 122});
    else if (t < 8.05)
      faces.push_back({t, 245, 110});
    else if (t < 9.45)
      faces.push_back({t, 197, 122});
    else if (t > 10.6)
      faces.push_back({t, 213, 122});
  }
  return faces;
}

// The faces of a 720x528 fixture sampled 4 times a second as a clip job samples them, and the
// mouth motion it measures between the sampled frames (none with one face or none at a time).
using SampledFaces = FacesAndMouths;

SampledFaces sample_fixture(const fs::path& video, double seconds) {
  SampledFaces sampled;
  const auto cascade = find_face_cascade();
  EXPECT_TRUE(cascade) << cascade.error();
  if (!cascade) return sampled;
  auto detector = FaceDetector::load(*cascade);
  EXPECT_TRUE(detector) << detector.error();
  if (!detector) return sampled;
  ToolRunner runner;
  SamplingRequest request;
  request.source = video.string();
  request.source_width = kWidth;
  request.source_height = kHeight;
  request.duration = seconds;
  request.per_second = 4;
  auto faces = sample_faces_and_mouths(runner, "ffmpeg", *detector, request);
  EXPECT_TRUE(faces) << faces.error();
  if (!faces) return sampled;
  sampled.samples = std::move(faces->samples);
  sampled.mouths = std::move(faces->mouths);
  return sampled;
}

TEST(FaceFollow, TheCropKeepsTheMainFaceThroughTurnsMissesAndABackgroundFace) {
  const SampledFaces sampled = sample_fixture(kTalk, 11.8);
  ASSERT_GE(sampled.samples.size(), 46u);
  ASSERT_EQ(sampled.mouths.size(), sampled.samples.size());

  const CropSize crop = crop_size(kWidth, kHeight, {9, 16, "tiktok"}, 1);
  // With the mouths measured, as a clip job plans, and without: the main face is the one that
  // moves too, so the same crop either way.
  for (const bool with_mouths : {false, true}) {
    SCOPED_TRACE(with_mouths ? "with mouth motion" : "faces only");
    const auto keys =
        plan_crop_path(sampled.samples, kWidth, kHeight, crop, {}, with_mouths ? sampled.mouths : MouthMotion{});
    ASSERT_FALSE(keys.empty());

    // A face counts as inside when at least 80 % of its width is.
    int inside = 0;
    const auto faces = main_faces();
    std::string missed;
    for (const auto& face : faces) {
      const double left = x_at(keys, face.time);
      const double shown =
          std::min(left + crop.width, face.centre + face.width / 2) - std::max(left, face.centre - face.width / 2);
      if (shown >= 0.8 * face.width)
        ++inside;
      else
        missed += " " + display_to_string(face.time) + " s (crop at " + display_to_string(left) + ")";
    }
    const double share = static_cast<double>(inside) / static_cast<double>(faces.size());
    std::cout << "main face inside the crop in " << inside << " of " << faces.size() << " sampled frames\n";
    EXPECT_GE(share, 0.9) << "missed at" << missed;

    // Smooth: the crop never moves faster than the source's width in a second.
    for (std::size_t i = 1; i < keys.size(); ++i) {
      const double dt = keys[i].time - keys[i - 1].time;
      ASSERT_GT(dt, 0);
      EXPECT_LE(std::abs(keys[i].x - keys[i - 1].x) / dt, kWidth) << "at " << keys[i].time << " s";
    }
  }
}

// A speaker beside a larger still face (tests/fixtures/faces/README.md): the woman of opencv-doc's
// Megamind.avi speaking on the right (face about 100 px), the still portrait of Grace Hopper on
// the left (about 150 px). Largest-face-first follows the portrait; with the mouths measured the
// crop keeps the one who speaks.
const fs::path kSpeaker = fs::path(TARVONI_SOURCE_DIR) / "tests/fixtures/faces/speaker-beside-still-face.mp4";

TEST(FaceFollow, TheCropKeepsTheFaceThatSpeaksNotTheLargerStillOne) {
  const SampledFaces sampled = sample_fixture(kSpeaker, 3.8);
  ASSERT_GE(sampled.samples.size(), 15u);
  ASSERT_EQ(sampled.mouths.size(), sampled.samples.size());
  const CropSize crop = crop_size(kWidth, kHeight, {9, 16, "tiktok"}, 1);
  // The speaker is the face right of the middle (the portrait spans 10-370 px); where it is not
  // found, it is where it was last seen.
  std::vector<FaceBox> speaker;
  std::optional<FaceBox> last;
  for (const auto& sample : sampled.samples) {
    for (const auto& face : sample.faces)
      if (face.centre_x() > 0.55) last = face;
    ASSERT_TRUE(last) << "the speaker is found at " << sample.time << " s";
    speaker.push_back(*last);
  }
  auto share_on_speaker = [&](const MouthMotion& mouths) {
    const auto keys = plan_crop_path(sampled.samples, kWidth, kHeight, crop, {}, mouths);
    int inside = 0;
    for (std::size_t i = 0; i < speaker.size(); ++i) {
      const double left = x_at(keys, sampled.samples[i].time);
      const double face_left = speaker[i].x * kWidth;
      const double face_width = speaker[i].w * kWidth;
      const double shown = std::min(left + crop.width, face_left + face_width) - std::max(left, face_left);
      if (shown >= 0.8 * face_width) ++inside;
    }
    return static_cast<double>(inside) / static_cast<double>(speaker.size());
  };
  const double largest = share_on_speaker({});
  const double speaking = share_on_speaker(sampled.mouths);
  std::cout << "speaker inside the crop: " << speaking << " with mouth motion, " << largest << " largest face first\n";
  EXPECT_LT(largest, 0.5);
  EXPECT_GE(speaking, 0.9);
}

// Two seated people who speak in turns while their heads sway (tests/fixtures/faces/README.md):
// Grace Hopper's portrait on the left, the astronaut of python3-skimage on the right, each one's
// jaw opening with the loudness of their own turns of alsa-utils' recorded voice. In the first
// both heads sway by about 5 px; in the second the one on the right sways, nods and rolls their
// head much more all along, so that their mouth's picture changes more from the sway than the
// speaker's does from speech. A .txt beside each gives the turns.
const fs::path kFaces = fs::path(TARVONI_SOURCE_DIR) / "tests/fixtures/faces";

struct Turn {
  double start;
  double end;
  bool left;
};

std::vector<Turn> read_turns(const fs::path& file) {
  std::vector<Turn> turns;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Turn turn{};
    std::string who;
    if (fields >> turn.start >> turn.end >> who) turns.push_back({turn.start, turn.end, who == "left"});
  }
  return turns;
}

// The share of the samples inside turns with the speaker's face (the one on their half of the
// picture, where it was last seen when it is not found) inside the crop by at least 80 % of its
// width; the times of the others in `missed`.
double share_on_speaker(const std::vector<FaceSample>& samples, const std::vector<Turn>& turns,
                        const std::vector<CropKey>& keys, const CropSize& crop, std::string& missed) {
  std::optional<FaceBox> left;
  std::optional<FaceBox> right;
  int counted = 0;
  int inside = 0;
  for (const auto& sample : samples) {
    for (const auto& face : sample.faces) (face.centre_x() < 0.5 ? left : right) = face;
    const auto turn = std::find_if(turns.begin(), turns.end(),
                                   [&](const Turn& t) { return sample.time >= t.start && sample.time <= t.end; });
    if (turn == turns.end()) continue;
    const auto& speaker = turn->left ? left : right;
    EXPECT_TRUE(speaker) << "the speaker is found by " << sample.time << " s";
    if (!speaker) return 0;
    ++counted;
    const double crop_left = x_at(keys, sample.time);
    const double face_left = speaker->x * kWidth;
    const double face_width = speaker->w * kWidth;
    const double shown = std::min(crop_left + crop.width, face_left + face_width) - std::max(crop_left, face_left);
    if (shown >= 0.8 * face_width)
      ++inside;
    else
      missed += " " + display_to_string(sample.time);
  }
  EXPECT_GE(counted, 40);
  return counted ? static_cast<double>(inside) / counted : 0;
}

TEST(FaceFollow, TheCropKeepsTheSpeakerOfTwoWhoseHeadsSway) {
  struct Case {
    const char* name;
    bool motion_is_fooled;  // the listener's sway alone takes the crop from the speaker
  };
  for (const Case& c : {Case{"two-speakers-sway", false}, Case{"two-speakers-strong-sway", true}}) {
    SCOPED_TRACE(c.name);
    const fs::path video = kFaces / (std::string(c.name) + ".mp4");
    const auto turns = read_turns(kFaces / (std::string(c.name) + ".txt"));
    ASSERT_EQ(turns.size(), 4u);
    const SampledFaces sampled = sample_fixture(video, turns.back().end + 0.3);
    ASSERT_GE(sampled.samples.size(), 50u);
    ASSERT_EQ(sampled.mouths.size(), sampled.samples.size());
    ToolRunner runner;
    const auto track = measure_loudness(runner, "ffmpeg", video.string(), {});
    ASSERT_TRUE(track) << track.error();
    const std::vector<double> sound = sound_at_samples(*track, sampled.samples, 4);
    const CropSize crop = crop_size(kWidth, kHeight, {9, 16, "tiktok"}, 1);

    std::string missed;
    const double by_motion =
        share_on_speaker(sampled.samples, turns,
                         plan_crop_path(sampled.samples, kWidth, kHeight, crop, {}, sampled.mouths), crop, missed);
    missed.clear();
    const double with_sound = share_on_speaker(
        sampled.samples, turns, plan_crop_path(sampled.samples, kWidth, kHeight, crop, {}, sampled.mouths, sound), crop,
        missed);
    std::cout << c.name << ": speaking face inside the crop in " << with_sound * 100 << " % of the samples in turns ("
              << by_motion * 100 << " % by mouth motion alone)\n";
    EXPECT_GE(with_sound, 0.85) << "missed at" << missed;
    if (c.motion_is_fooled)
      EXPECT_LT(by_motion, 0.85);
    else
      EXPECT_GE(by_motion, 0.85);
  }
}

TEST(Framing, PathExpressionIsASumOfRampsThroughTheKeys) {
  EXPECT_EQ(path_expression({{0, 100, 0}}, false), "100");
  EXPECT_EQ(path_expression({{0, 100, 5}, {2, 300, 5}, {3, 300, 5}}, false), "100+100*clip(t-0\\,0\\,2)");
  EXPECT_EQ(path_expression({{0, 100, 5}, {2, 300, 5}}, true), "5");
}

// A face moving all through a long clip gives hundreds of keys; ffmpeg must take the filter and
// put the crop where the keys say. The picture's brightness grows with x (a grey level per two
// pixels), so the left edge of each small output frame tells where the crop stood.
TEST(Framing, FfmpegDrawsALongCropPathThroughEveryKey) {
  constexpr int kKeys = 300;
  std::vector<CropKey> keys;
  for (int i = 0; i < kKeys; ++i) keys.push_back({i * 0.25, i % 2 ? 300.0 : 20.0 + i % 7, 0});
  const CropSize crop{152, 270};
  FramingChoice follow;
  follow.kind = FramingKind::FollowFace;
  const std::string filter = framing_filter(follow, crop, keys, 16, 16);
  ToolRunner runner;
  std::string frames;
  auto run = runner.run_raw({"ffmpeg", "-hide_banner", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                             "nullsrc=s=480x270:r=4:d=" + std::to_string(kKeys / 4) + ",geq=lum='X/2':cb=128:cr=128",
                             "-filter_complex", "[0:v:0]" + filter, "-f", "rawvideo", "pipe:1"},
                            [&](std::string_view bytes) { frames.append(bytes); });
  ASSERT_TRUE(run) << run.error();
  ASSERT_TRUE(run->status.success()) << run->stderr_tail;
  // Raw 4:2:0 frames: the 16x16 luma plane, then the two 8x8 colour planes.
  constexpr std::size_t kFrameBytes = 16 * 16 * 3 / 2;
  ASSERT_EQ(frames.size(), static_cast<std::size_t>(kKeys) * kFrameBytes);
  for (int i = 0; i < kKeys; ++i) {
    // The first column averages about 10 source pixels from the crop's left edge.
    const int left = static_cast<unsigned char>(frames[static_cast<std::size_t>(i) * kFrameBytes + 8 * 16]) * 2;
    EXPECT_NEAR(left, keys[static_cast<std::size_t>(i)].x + 5, 8) << "frame " << i;
  }
}

TEST(RenderSettings, EveryQualityAndRatioGivesTheQualitysShortEdge) {
  // Rows: quality; columns: 9:16, 4:5, 1:1, 16:9 as width x height. "auto" from a 1080p source.
  const OutputRatio ratios[] = {{9, 16, "tiktok"}, {4, 5, "portrait"}, {1, 1, "square"}, {16, 9, "landscape"}};
  struct Row {
    const char* quality;
    std::pair<int, int> sizes[4];
    int crf;
    int maxrate;
  };
  const Row rows[] = {
      {"720p", {{720, 1280}, {720, 900}, {720, 720}, {1280, 720}}, 22, 5000},
      {"1080p", {{1080, 1920}, {1080, 1350}, {1080, 1080}, {1920, 1080}}, 21, 8000},
      {"2k", {{1440, 2560}, {1440, 1800}, {1440, 1440}, {2560, 1440}}, 20, 16000},
      {"4k", {{2160, 3840}, {2160, 2700}, {2160, 2160}, {3840, 2160}}, 20, 35000},
      {"auto", {{1080, 1920}, {1080, 1350}, {1080, 1080}, {1920, 1080}}, 21, 0},
  };
  for (const auto& row : rows) {
    const auto settings = render_settings(Json{{"render_quality", row.quality}});
    EXPECT_EQ(settings.crf, row.crf) << row.quality;
    EXPECT_EQ(settings.maxrate_kbps, row.maxrate) << row.quality;
    for (std::size_t r = 0; r < 4; ++r)
      EXPECT_EQ(output_size(1920, 1080, ratios[r], settings), row.sizes[r]) << row.quality << " " << ratios[r].text();
  }
  EXPECT_FALSE(render_settings(Json::parse(R"({"video_encoder":"nvenc"})")).note.empty());
  EXPECT_TRUE(render_settings(Json::parse(R"({"video_encoder":"cpu"})")).note.empty());
}

TEST(RenderSettings, AutoTakesTheClassTheSourceFills) {
  struct Case {
    int source_width, source_height;
    OutputRatio ratio;
    std::pair<int, int> size;
  };
  const Case cases[] = {
      {1280, 720, {9, 16, "tiktok"}, {720, 1280}},  // not the 404 x 720 crop itself
      {1280, 720, {4, 5, "portrait"}, {720, 900}},
      {720, 1280, {9, 16, "tiktok"}, {720, 1280}},  // a portrait source
      {3840, 2160, {1, 1, "square"}, {2160, 2160}},
      {2560, 1440, {16, 9, "landscape"}, {2560, 1440}},
      {1920, 1200, {9, 16, "tiktok"}, {1080, 1920}},  // between classes: the class below
      // Under 720: scaled up to 720, the least a platform takes (not the 296x528 crop of a 528p source).
      {854, 480, {9, 16, "tiktok"}, {720, 1280}},
      {720, 528, {9, 16, "tiktok"}, {720, 1280}},
      {320, 240, {16, 9, "landscape"}, {1280, 720}},
      {640, 360, {1, 1, "square"}, {720, 720}},
      {640, 360, {4, 5, "portrait"}, {720, 900}},
  };
  const auto settings = render_settings(Json{{"render_quality", "auto"}});
  for (const auto& c : cases)
    EXPECT_EQ(output_size(c.source_width, c.source_height, c.ratio, settings), c.size)
        << c.source_width << "x" << c.source_height << " " << c.ratio.text();
  // An unknown quality renders as "auto".
  EXPECT_EQ(output_size(1280, 720, {9, 16, "tiktok"}, render_settings(Json{{"render_quality", "8k"}})),
            (std::pair{720, 1280}));
}

// The clip's details say when the source cannot fill the chosen quality in the clip's ratio.
TEST(RenderSettings, ASourceBelowTheChosenQualityIsNamedWithTheQualityItMisses) {
  struct Case {
    int width, height;
    OutputRatio ratio;
    const char* quality;
    const char* missed;  // nothing when the source fills the quality
  };
  const Case cases[] = {
      {720, 528, {9, 16, "tiktok"}, "auto", "720p"},   {720, 528, {9, 16, "tiktok"}, "1080p", "1080p"},
      {1280, 720, {9, 16, "tiktok"}, "auto", nullptr},  // 720p in 9:16, as the quality picker counts it
      {1280, 720, {9, 16, "tiktok"}, "720p", nullptr}, {1280, 720, {9, 16, "tiktok"}, "1080p", "1080p"},
      {1920, 1080, {1, 1, "square"}, "4k", "4k"},      {3840, 2160, {16, 9, "landscape"}, "4k", nullptr},
  };
  for (const auto& c : cases) {
    const auto below =
        source_below_quality(c.width, c.height, c.ratio, render_settings(Json{{"render_quality", c.quality}}));
    const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + " " + c.quality;
    ASSERT_EQ(below.has_value(), c.missed != nullptr) << what;
    if (!below) continue;
    EXPECT_EQ((*below)["quality"], c.missed) << what;
    EXPECT_EQ((*below)["source_width"], c.width) << what;
    EXPECT_EQ((*below)["source_height"], c.height) << what;
  }
}

}  // namespace
}  // namespace tarvoni::worker
