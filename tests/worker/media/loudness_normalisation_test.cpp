#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "core/json.hpp"
#include "support/temp_home.hpp"
#include "worker/media/clip_cutting.hpp"
#include "worker/media/loudness_normalisation.hpp"

namespace tarvoni::worker {
namespace {

// The end of loudnorm's log at info level, as ffmpeg 5 writes it.
std::string loudnorm_log(const std::string& input_i, const std::string& input_tp) {
  return "size=N/A time=00:00:03.00 bitrate=N/A speed=6.27x\n"
         "[Parsed_loudnorm_0 @ 0x560695dc1040] \n{\n\t\"input_i\" : \"" +
         input_i + "\",\n\t\"input_tp\" : \"" + input_tp +
         "\",\n\t\"input_lra\" : \"0.40\",\n\t\"input_thresh\" : \"-31.75\",\n\t\"output_i\" : \"-13.95\",\n"
         "\t\"output_tp\" : \"-10.27\",\n\t\"output_lra\" : \"0.00\",\n\t\"output_thresh\" : \"-23.95\",\n"
         "\t\"normalization_type\" : \"dynamic\",\n\t\"target_offset\" : \"-0.05\"\n}\n";
}

TEST(LoudnessNormalisation, TheMeasuredFiguresAreReadAndSilenceGivesNone) {
  const auto measured = read_loudness_measure(loudnorm_log("-21.75", "-18.06"));
  ASSERT_TRUE(measured);
  EXPECT_DOUBLE_EQ(measured->integrated, -21.75);
  EXPECT_DOUBLE_EQ(measured->true_peak, -18.06);
  EXPECT_FALSE(read_loudness_measure(loudnorm_log("-inf", "-inf"))) << "a silent clip";
  EXPECT_FALSE(read_loudness_measure(loudnorm_log("-70.00", "-80.00"))) << "at ffmpeg's floor";
  EXPECT_FALSE(read_loudness_measure("[aac @ 0x1] Too many bits\n")) << "no print";
  EXPECT_FALSE(read_loudness_measure("{\"output_i\" : \"-20\"}")) << "figures missing";

  EXPECT_EQ(loudness_filter(7.25),
            "aresample=192000,volume=7.25dB,alimiter=limit=0.8414:attack=1:release=50:level=false,aresample=48000");
}

// The integrated loudness of a file's sound, by ffmpeg's EBU R128 meter (its summary's "I:").
double integrated_lufs(const std::string& file) {
  ToolRunner runner;
  auto run = runner.run({"ffmpeg", "-hide_banner", "-nostdin", "-nostats", "-v", "info", "-i", file, "-map", "0:a:0",
                         "-af", "ebur128", "-f", "null", "-"});
  if (!run || !run->status.success()) return NAN;
  const auto at = run->stderr_tail.rfind("I:");
  return at == std::string::npos ? NAN : std::strtod(run->stderr_tail.c_str() + at + 2, nullptr);
}

// The channel layout of a file's first sound stream, as ffprobe names it.
std::string channel_layout(const std::string& file) {
  ToolRunner runner;
  auto run = runner.run({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "stream=channel_layout",
                         "-of", "csv=p=0", file});
  if (!run || !run->status.success()) return {};
  std::string text = run->stdout_text;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// A quiet and a loud stretch of a warbling tone come out at the target within 1 LU, short as they
// are, in the source's own channel layout (mono and stereo ones once failed to link).
TEST(LoudnessNormalisation, AQuietAndALoudStretchComeToTheTargetInTheSourcesLayout) {
  const tarvoni::testing::TempDir temp;  // a private folder: GoogleTest's is /tmp, shared by test runs side by side
  const std::string folder = temp.path().string();
  ToolRunner runner;
  // The quiet stretch (1 s on) and the loud one (7 s on), each in a layout.
  const std::pair<std::string, double> cases[] = {{"mono", 1.0}, {"stereo", 7.0}, {"5.1", 1.0}};
  for (const auto& [layout, start] : cases) {
    const std::string source = folder + "/warble-" + layout + ".m4a";
    auto made = runner.run({"ffmpeg", "-hide_banner", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                            "aevalsrc='sin(2*PI*(300+80*sin(2*PI*3*t))*t)*(0.02+0.6*gte(t,6))*(0.6+0.4*sin(2*PI*2*t))':"
                            "s=44100:d=12",
                            "-af", "aformat=channel_layouts=" + layout, "-c:a", "aac", "-b:a", "256k", source});
    ASSERT_TRUE(made && made->status.success()) << layout;
    {
      SCOPED_TRACE(layout + " from " + display_to_string(start) + " s");
      const auto filter = even_loudness_filter(runner, "ffmpeg", source, start, 3.5);
      ASSERT_TRUE(filter) << filter.error();
      ASSERT_TRUE(*filter);
      const std::string clip = folder + "/warble-" + layout + "-" + display_to_string(start) + ".m4a";
      auto cut = runner.run({"ffmpeg", "-hide_banner", "-nostdin", "-v", "error", "-y", "-ss", display_to_string(start),
                             "-t", "3.5", "-i", source, "-af", **filter, "-c:a", "aac", clip});
      ASSERT_TRUE(cut && cut->status.success()) << (cut ? cut->stderr_tail : cut.error().message());
      EXPECT_NEAR(integrated_lufs(clip), kClipLoudnessLufs, 1.0) << **filter;
      EXPECT_EQ(channel_layout(clip), layout);
    }
  }
}

// A clip of stretches joined end to end is measured on them alone: two quiet stretches joined
// across the loud part between them come to the target, which a measure of the whole range
// (mostly the loud part) would leave 20 dB short.
TEST(LoudnessNormalisation, JoinedStretchesAreMeasuredWithoutWhatLiesBetweenThem) {
  const tarvoni::testing::TempDir temp;  // a private folder: GoogleTest's is /tmp, shared by test runs side by side
  const std::string folder = temp.path().string();
  ToolRunner runner;
  const std::string source = folder + "/quiet-loud-quiet.m4a";
  auto made = runner.run({"ffmpeg", "-hide_banner", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                          "aevalsrc='sin(2*PI*(300+80*sin(2*PI*3*t))*t)*(0.03+0.6*between(t,4,8))':s=44100:d=12",
                          "-c:a", "aac", "-b:a", "256k", source});
  ASSERT_TRUE(made && made->status.success());
  // 1-3.5 s and 9-11 s of the source, in seconds from the start of the range read (0.5 s).
  const std::vector<KeptSpan> kept = {{0.5, 3}, {8.5, 10.5}};
  const auto filter = even_loudness_filter(runner, "ffmpeg", source, 0.5, 11, kept);
  ASSERT_TRUE(filter) << filter.error();
  ASSERT_TRUE(*filter);
  const std::string clip = folder + "/quiet-stretches.m4a";
  auto cut = runner.run({"ffmpeg", "-hide_banner", "-nostdin", "-v", "error", "-y", "-ss", "0.5", "-t", "11", "-i",
                         source, "-filter_complex", joined_sound(kept) + "[ka]" + **filter + "[out]", "-map", "[out]",
                         "-c:a", "aac", clip});
  ASSERT_TRUE(cut && cut->status.success()) << (cut ? cut->stderr_tail : cut.error().message());
  EXPECT_NEAR(integrated_lufs(clip), kClipLoudnessLufs, 1.0) << **filter;
}

// A silent stretch is left as it is.
TEST(LoudnessNormalisation, SilenceIsNotRaised) {
  const tarvoni::testing::TempDir temp;
  const std::string source = temp.path().string() + "/silence.wav";
  ToolRunner runner;
  auto made = runner.run({"ffmpeg", "-hide_banner", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                          "anullsrc=r=44100:cl=stereo", "-t", "3", source});
  ASSERT_TRUE(made && made->status.success());
  const auto filter = even_loudness_filter(runner, "ffmpeg", source, 0.5, 2);
  ASSERT_TRUE(filter) << filter.error();
  EXPECT_FALSE(*filter);
}

}  // namespace
}  // namespace tarvoni::worker
