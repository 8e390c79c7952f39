// Clips a creator can post as they come: at a size the platforms take, heard (no clip of room
// tone or a faint bed), evened out in loudness, and without a flash of another shot at either
// edge. Real recordings: Debian's opencv-doc videos and espeak-ng speech.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "platform/atomic_file.hpp"
#include "platform/process.hpp"
#include "support/temp_home.hpp"
#include "worker/worker_harness.hpp"

namespace tarvoni::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kOpencvData = "/usr/share/doc/opencv-doc/examples/data";

std::string run_tool(const std::vector<std::string>& argv, bool want_stderr) {
  platform::ProcessOptions options;
  options.argv = argv;
  auto run = platform::run_to_end(options);
  if (!run || !run->status.success()) {
    ADD_FAILURE() << argv.front() << " failed: " << (run ? run->stderr_bytes : run.error().message());
    return {};
  }
  return want_stderr ? run->stderr_bytes : run->stdout_bytes;
}

// The loudest whole second of [start, end) of a file's sound, as ffmpeg's astats measures its RMS
// level (dB); -120 for none.
double loudest_second_db(const fs::path& media, double start, double end) {
  const std::string printed =
      run_tool({"ffmpeg", "-hide_banner", "-nostdin", "-v", "error", "-ss", display_to_string(start), "-t",
                display_to_string(end - start), "-i", media.string(), "-map", "0:a:0", "-af",
                "aresample=44100,asetnsamples=n=44100:p=0,astats=metadata=1:reset=1,"
                "ametadata=print:key=lavfi.astats.Overall.RMS_level:file=-",
                "-f", "null", "-"},
               false);
  double loudest = -120;
  std::istringstream lines(printed);
  for (std::string line; std::getline(lines, line);)
    if (const auto at = line.find("RMS_level="); at != std::string::npos)
      loudest = std::max(loudest, std::strtod(line.c_str() + at + 10, nullptr));
  return loudest;
}

// One spoken sentence (espeak-ng) and where its words end, in seconds from its file's start.
struct Sentence {
  fs::path file;
  double spoken = 0;
};
const Sentence& sentence() {
  static const Sentence said = [] {
    Sentence s;
    s.file = fs::path(TARVONI_BUILD_DIR) / "test-fixtures" / "worker" / "postable-sentence.wav";
    if (!fs::exists(s.file)) {
      fs::create_directories(s.file.parent_path());
      const fs::path partial = s.file.string() + "." + std::to_string(::getpid());
      run_tool({"espeak-ng", "-v", "id", "-s", "150", "-w", partial.string(),
                "Selamat datang di acara kami. Hari ini kita membahas cara membuat video pendek yang menarik."},
               false);
      fs::rename(partial, s.file);
    }
    const SilenceMap map = silences_of(s.file);
    s.spoken = map.duration - map.tail();
    return s;
  }();
  return said;
}

// 48 s of vtest.avi (320x240, 10 pictures a second) under room tone at -87 dB: the sentence at
// 10 s at its own level, again at 24 s 15 dB quieter, and at 36 s 33 dB quieter, a whisper under
// -45 dB. The picture cuts to a darkened shot at 9.9 s, just before the first sentence (whose clip
// would open on 0.2 s of the first shot), and back at the first picture 0.35 s after the
// sentence's last word (inside the clip's tail). `cuts` are the times of the first pictures of
// the new shots.
struct UnevenTalk {
  fs::path file;
  std::vector<double> cuts;
  std::vector<double> onsets{10, 24, 36};
};
const UnevenTalk& uneven_talk() {
  static const UnevenTalk talk = [] {
    UnevenTalk t;
    const double back = std::ceil((10 + sentence().spoken + 0.35) * 10) / 10;
    t.cuts = {9.9, back};
    // Half a picture before each cut, so the pictures' times never meet the bounds.
    const std::string darkened =
        "between(t," + display_to_string(t.cuts[0] - 0.05) + "," + display_to_string(back - 0.05) + ")";
    t.file = generated_video(
        "uneven-talk-48s.mp4",
        {"-i",
         (kOpencvData / "vtest.avi").string(),
         "-i",
         sentence().file.string(),
         "-i",
         sentence().file.string(),
         "-i",
         sentence().file.string(),
         "-f",
         "lavfi",
         "-i",
         "anoisesrc=color=pink:amplitude=0.0002:sample_rate=44100:duration=48",
         "-filter_complex",
         "[0:v]scale=320:240,fps=10,lutyuv=y=val*0.35:enable='" + darkened +
             "'[v];"
             "[1:a]aresample=44100,adelay=10000:all=1[s1];[2:a]aresample=44100,volume=-15dB,adelay=24000:all=1[s2];"
             "[3:a]aresample=44100,volume=-33dB,adelay=36000:all=1[s3];[4:a][s1][s2][s3]amix=inputs=4:duration=first:normalize=0[a]",
         "-map",
         "[v]",
         "-map",
         "[a]",
         "-t",
         "48",
         "-c:v",
         "libx264",
         "-preset",
         "ultrafast",
         "-pix_fmt",
         "yuv420p",
         "-c:a",
         "aac",
         "-b:a",
         "192k"});
    return t;
  }();
  return talk;
}

TEST(PostableClips, TheFixtureHoldsWhatTheTestsExpect) {
  const auto& talk = uneven_talk();
  const double spoken = sentence().spoken;
  ASSERT_GT(spoken, 4);
  EXPECT_GT(loudest_second_db(talk.file, 10, 10 + spoken), -30);
  EXPECT_GT(loudest_second_db(talk.file, 24, 24 + spoken), -45);
  EXPECT_LT(loudest_second_db(talk.file, 36, 36 + spoken), -45) << "the whisper";
  EXPECT_GT(loudest_second_db(talk.file, 36, 36 + spoken), -60) << "the whisper is still sound";
  EXPECT_LT(loudest_second_db(talk.file, 0, 9.5), -75) << "room tone";
}

// The default job on the uneven talk: one clip per heard sentence, each at -14 LUFS within 1 LU,
// none holding less than half a second of another shot at either end, and scaled up to 720x1280.
TEST(PostableClips, HeardSentencesGiveEvenClipsOnShotEdgesAndTheWhisperNone) {
  TempDir dir;
  const auto& talk = uneven_talk();
  WorkerSession session(clip_job_args(talk.file, dir.path() / "render", "job_postable", 5, 60,
                                      R"({"output_preset":"tiktok","subtitle_mode":"off"})"));
  ASSERT_EQ(session.finish(), 0) << session.stderr_text();
  const auto ready = session.of_type("clip_ready");
  std::vector<double> starts;
  for (const auto& clip : ready) starts.push_back(clip["start"].get<double>());
  ASSERT_EQ(ready.size(), 2u) << "the sentences at 10 s and 24 s, not the whisper: starts " << Json(starts).dump();
  for (const auto& clip : ready) {
    const double start = clip["start"].get<double>();
    const double end = clip["end"].get<double>();
    const fs::path file = clip["path"].get<std::string>();
    SCOPED_TRACE(clip.dump());
    EXPECT_GE(loudest_second_db(talk.file, start, end), -45) << "the clip's sound in the source";
    const double lufs = integrated_lufs(file);
    std::cout << "clip at " << start << "-" << end << " s: " << lufs << " LUFS\n";
    EXPECT_NEAR(lufs, -14, 1.0);
    for (const double cut : talk.cuts) {
      EXPECT_FALSE(cut > start && cut < start + 0.5) << "opens with " << cut - start << " s of another shot";
      EXPECT_FALSE(cut < end && cut > end - 0.5) << "closes with " << end - cut << " s of another shot";
      if (cut >= start - 1.5 && cut <= end + 1.5)
        std::cout << "  cut at " << cut << " s: " << cut - start << " s after the start, " << end - cut
                  << " s before the end\n";
    }
    const auto facts = probe(file);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->width, 720);
    EXPECT_EQ(facts->height, 1280);
  }
  // The first clip starts on the cut before its sentence.
  EXPECT_NEAR(starts[0], talk.cuts[0], 0.05);
}

// "Audio enhancement" off leaves the clips' loudness as it is in the source.
TEST(PostableClips, WithoutAudioEnhancementTheLoudnessIsLeftAsItIs) {
  TempDir dir;
  WorkerSession session(clip_job_args(uneven_talk().file, dir.path() / "render", "job_plain_sound", 2, 60,
                                      R"({"output_preset":"tiktok","subtitle_mode":"off","audio_enhance":false})"));
  ASSERT_EQ(session.finish(), 0) << session.stderr_text();
  const auto ready = session.of_type("clip_ready");
  ASSERT_EQ(ready.size(), 2u);
  const double first = integrated_lufs(ready[0]["path"].get<std::string>());
  const double second = integrated_lufs(ready[1]["path"].get<std::string>());
  EXPECT_NEAR(first - second, 15, 2) << first << " and " << second << " LUFS";
}

// Megamind.avi (720x528) under "auto" renders at 720x1280, the least a platform takes, and its
// clips' details still say that the source is below that quality.
TEST(PostableClips, ASmallSourceIsScaledUpTo720x1280UnderAutoAndItsDetailsSaySo) {
  TempDir dir;
  const fs::path trailer = kOpencvData / "Megamind.avi";
  ASSERT_TRUE(fs::exists(trailer)) << "opencv-doc is not installed (scripts/install-deps)";
  WorkerSession session(clip_job_args(trailer, dir.path() / "render", "job_small_source", 1, 60,
                                      R"({"output_preset":"tiktok","subtitle_mode":"off","timing_mode":"custom",)"
                                      R"("custom_min_duration":2,"custom_max_duration":3})"));
  ASSERT_EQ(session.finish(), 0) << session.stderr_text();
  const auto ready = session.of_type("clip_ready");
  ASSERT_EQ(ready.size(), 1u);
  const auto facts = probe(ready[0]["path"].get<std::string>());
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->width, 720);
  EXPECT_EQ(facts->height, 1280);
  const auto metadata =
      parse_json_strict(platform::read_file(session.events().back()["metadata_path"].get<std::string>()).value());
  ASSERT_TRUE(metadata);
  EXPECT_EQ((*metadata)["clips"][0]["source_below_quality"],
            (Json{{"quality", "720p"}, {"source_width", 720}, {"source_height", 528}}));
}

std::vector<std::string> reel_args(const fs::path& input, const fs::path& output, const std::string& job_id) {
  auto args = clip_job_args(input, output, job_id, 1, 60);
  args.insert(args.end(), {"--highlight-reel", "--highlight-inputs", Json::array({input.string()}).dump()});
  return args;
}

// The Highlight with its defaults (30-600 s, moments up to 20 s) takes only what is heard: no
// segment of the room tone or the whisper, and both heard sentences.
TEST(PostableClips, AHighlightTakesOnlyHeardSegments) {
  TempDir dir;
  const auto& talk = uneven_talk();
  WorkerSession session(reel_args(talk.file, dir.path() / "render", "job_reel_heard"));
  ASSERT_EQ(session.finish(), 0) << session.stderr_text();
  const Json done = session.events().back();
  ASSERT_EQ(done["type"], "job_completed") << done.dump();
  std::vector<bool> heard(2, false);
  for (const auto& segment : done["segment_mapping"]["segments"]) {
    const double start = segment["source_start"].get<double>();
    const double end = segment["source_end"].get<double>();
    EXPECT_GE(loudest_second_db(talk.file, start, end), -45) << segment.dump();
    for (std::size_t i = 0; i < 2; ++i) heard[i] = heard[i] || (start < talk.onsets[i] + 1 && end > talk.onsets[i] + 3);
  }
  EXPECT_EQ(heard, (std::vector<bool>{true, true})) << done["segment_mapping"].dump();
  // Well under the 30 s target: the record and the event say so.
  EXPECT_EQ(done["below_target_minimum"], true);
  ASSERT_TRUE(done.contains("note")) << done.dump();
  EXPECT_TRUE(done["note"].get<std::string>().starts_with("Highlight hanya ")) << done["note"];
  const auto record = parse_json_strict(platform::read_file(done["metadata_path"].get<std::string>()).value());
  ASSERT_TRUE(record);
  EXPECT_EQ((*record)["note"], done["note"]);
}

// A recording of nothing but room tone gives no Highlight, and says why.
TEST(PostableClips, AHighlightOfRoomToneIsRefusedWithItsReason) {
  TempDir dir;
  const fs::path quiet = generated_video(
      "room-tone-40s.mp4", {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=10:duration=40", "-f", "lavfi", "-i",
                            "anoisesrc=color=pink:amplitude=0.0002:sample_rate=44100:duration=40", "-c:v", "libx264",
                            "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
  WorkerSession session(reel_args(quiet, dir.path() / "render", "job_reel_quiet"));
  EXPECT_EQ(session.finish(), 1);
  const Json done = session.events().back();
  EXPECT_EQ(done["type"], "job_failed");
  EXPECT_EQ(done["message"],
            "Tidak ada momen Highlight yang layak: rekaman hanya berisi keheningan atau suara yang terlalu pelan.");
}

}  // namespace
}  // namespace tarvoni::testing
