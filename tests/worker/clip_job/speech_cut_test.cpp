// The worker's own clip choice on a real talk (tests/fixtures/speech): clips cut on speech, with
// a short lead-in and tail and no dead air, measured in the rendered files with silencedetect.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/temp_home.hpp"
#include "worker/worker_harness.hpp"

namespace tarvoni::testing {
namespace {

namespace fs = std::filesystem;

struct TalkRun {
  std::vector<Json> clips;
  std::vector<std::string> warnings;
};

TalkRun clip_job_on_talk(const fs::path& output, const std::string& options) {
  WorkerSession session({"--input-path", talk_fixture_video().string(), "--job-id", "job_speech_cut", "--output-dir",
                         output.string(), "--temp-dir", (output / "cache").string(), "--model-dir",
                         (output / "models").string(), "--ffmpeg", "ffmpeg", "--ffprobe", "ffprobe", "--clip-count", "5",
                         "--clip-duration", "60", "--options-json", options});
  EXPECT_EQ(session.finish(), 0) << session.stderr_text();
  TalkRun run;
  run.clips = session.of_type("clip_ready");
  for (const auto& warning : session.of_type("warning")) run.warnings.push_back(warning.value("message", ""));
  return run;
}

TEST(SpeechCut, EveryClipIsOnePassageFromItsFirstWordToItsLastWithoutDeadAir) {
  const auto parts = talk_fixture_parts();
  TempDir dir;
  struct Case {
    const char* name;
    std::string options;
    std::size_t passages;  // the spoken passages that give a clip, in time order
    std::string warning;
  };
  const Case cases[] = {
      // "Auto": every spoken passage, each as long as it is (the source is shorter than a clip).
      {"auto", R"({"output_preset":"tiktok","subtitle_mode":"off"})", 3, "3 momen ditemukan dari 5 yang diminta."},
      // 15-40 s: the two passages long enough; the 4 s one is left out rather than filled.
      {"15-40 s",
       R"({"output_preset":"tiktok","subtitle_mode":"off","timing_mode":"custom","custom_min_duration":15,"custom_max_duration":40})",
       2, "2 momen ditemukan dari 5 yang diminta."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TalkRun run = clip_job_on_talk(dir.path() / c.name, c.options);
    ASSERT_EQ(run.clips.size(), c.passages);
    EXPECT_NE(std::find(run.warnings.begin(), run.warnings.end(), c.warning), run.warnings.end());
    std::vector<std::size_t> passages;
    for (const auto& clip : run.clips) {
      const double start = clip["start"].get<double>();
      const double end = clip["end"].get<double>();
      SCOPED_TRACE(clip.dump());
      // The parts the clip holds: exactly one, and it is speech, held whole.
      std::vector<std::size_t> held;
      for (std::size_t i = 0; i < parts.size(); ++i)
        if (parts[i].start < end && parts[i].end > start) held.push_back(i);
      ASSERT_EQ(held.size(), 1u) << "two passages joined, or none";
      const auto& part = parts[held[0]];
      EXPECT_TRUE(part.speech) << "music without speech";
      EXPECT_GE(start, part.start - 0.6) << "the clip starts at most 0.6 s before its first word";
      EXPECT_LE(start, part.start + 0.05) << "nor after it";
      EXPECT_GE(end, part.end) << "the last word is kept";
      EXPECT_LE(end, part.end + 1.5) << "at most 1.5 s after the last word";
      passages.push_back(held[0]);

      // The rendered file, measured.
      const SilenceMap sound = silences_of(clip["path"].get<std::string>());
      EXPECT_NEAR(sound.duration, end - start, 0.3);
      EXPECT_LE(sound.lead_in(), 0.6);
      EXPECT_LE(sound.tail(), 1.5);
      EXPECT_LE(sound.longest_inner(), 1.5);
    }
    std::sort(passages.begin(), passages.end());
    EXPECT_EQ(std::adjacent_find(passages.begin(), passages.end()), passages.end()) << "one clip per passage";
  }
}

}  // namespace
}  // namespace tarvoni::testing
