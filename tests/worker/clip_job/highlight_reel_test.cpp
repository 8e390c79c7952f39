// The highlight reel of the built worker: a compilation the user edited renders exactly its
// segments, and one that cannot be rendered fails with its reason.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "platform/process.hpp"
#include "support/recorded_output.hpp"
#include "support/temp_home.hpp"
#include "worker/worker_harness.hpp"

namespace tarvoni::testing {
namespace {

namespace fs = std::filesystem;

// 36 s whose picture brightens steadily (so a frame tells the second it came from) under a tone
// that is loud for the first 3 s of every 6: six moments for a reel of 3 s moments.
const fs::path& brightening_video() {
  static const fs::path path = generated_video(
      "brightening-36s.mp4",
      {"-f", "lavfi", "-i", "nullsrc=s=160x90:r=25:d=36,format=yuv420p,geq=lum='20+5.5*T':cb=128:cr=128", "-f", "lavfi",
       "-i", "sine=frequency=440:sample_rate=44100:duration=36", "-filter:a",
       "volume='if(lt(mod(t,6),3),1,0.05)':eval=frame", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
       "yuv420p", "-c:a", "aac", "-shortest"});
  return path;
}

// The mean brightness (Y) of the frame at `seconds`.
double brightness_at(const fs::path& video, double seconds) {
  platform::ProcessOptions options;
  options.argv = {"ffmpeg", "-v",           "error",     "-nostdin", "-ss", display_to_string(seconds),
                  "-i",     video.string(), "-frames:v", "1",        "-vf", "scale=2:2:flags=area,format=yuv420p",
                  "-f",     "rawvideo",     "pipe:1"};
  options.stdout_mode = platform::Stdio::Pipe;
  options.stderr_mode = platform::Stdio::Pipe;
  auto run = platform::run_to_end(options);
  if (!run || !run->status.success() || run->stdout_bytes.size() < 4) {
    ADD_FAILURE() << "no frame at " << seconds << " s of " << video;
    return -1;
  }
  double sum = 0;
  for (int i = 0; i < 4; ++i) sum += static_cast<unsigned char>(run->stdout_bytes[static_cast<std::size_t>(i)]);
  return sum / 4;
}

std::vector<std::string> reel_args(const fs::path& output, const std::string& job_id) {
  const Json inputs = Json::array({brightening_video().string()});
  return {"--input-path",
          brightening_video().string(),
          "--job-id",
          job_id,
          "--output-dir",
          output.string(),
          "--temp-dir",
          (output / "cache").string(),
          "--model-dir",
          (output / "models").string(),
          "--ffmpeg",
          "ffmpeg",
          "--ffprobe",
          "ffprobe",
          "--clip-count",
          "1",
          "--clip-duration",
          "60",
          "--options-json",
          R"({"highlight_reel":true,"highlight_total_min_seconds":10,"highlight_total_max_seconds":18,)"
          R"("highlight_clip_min_seconds":2,"highlight_clip_max_seconds":3})",
          "--highlight-reel",
          "--highlight-inputs",
          inputs.dump()};
}

// The page's selection after the user's edits, with each segment's recording found on this
// machine (the recording was made in another build folder, under the same name).
Json page_selection_here() {
  const Json recorded = read_recorded("page_highlight_selection");
  auto selection = parse_json(recorded.value("selection", ""));
  EXPECT_TRUE(selection && selection->contains("clips")) << recorded.dump();
  if (!selection || !selection->contains("clips")) return Json::object({{"clips", Json::array()}});
  for (auto& clip : (*selection)["clips"]) {
    EXPECT_EQ(fs::path(clip.value("source", "")).filename(), brightening_video().filename()) << clip.dump();
    clip["source"] = brightening_video().string();
  }
  return *selection;
}

TEST(HighlightReel, ACompilationWithTwoOfSixSegmentsRemovedRendersTheFourLeftInTheirOrderAndBounds) {
  TempDir dir;
  // The compilation as first made: six moments.
  WorkerSession first(reel_args(dir.path() / "first", "job_six"));
  ASSERT_EQ(first.finish(), 0) << first.stderr_text();
  const Json made = first.events().back();
  ASSERT_EQ(made.value("type", ""), "job_completed") << made.dump();
  ASSERT_EQ(made["segment_mapping"]["segments"].size(), 6u) << made.dump();
  // The page's tests edit this compilation as the user would (web/test/common/results).
  expect_recorded_shape(made, "highlight_six_segments");

  // "Render Ulang" with the page's selection: two segments removed, one moved, one trimmed.
  const Json selection = page_selection_here();
  const Json& clips = selection["clips"];
  ASSERT_EQ(clips.size(), 4u) << selection.dump();
  auto args = reel_args(dir.path() / "edited", "job_edited");
  args.insert(args.end(), {"--highlight-selection", selection.dump()});
  WorkerSession edited(args);
  ASSERT_EQ(edited.finish(), 0) << edited.stderr_text();
  const Json done = edited.events().back();
  ASSERT_EQ(done.value("type", ""), "job_completed") << done.dump();

  const Json& segments = done["segment_mapping"]["segments"];
  ASSERT_EQ(segments.size(), 4u) << done.dump();
  double total = 0;
  for (std::size_t k = 0; k < clips.size(); ++k) {
    EXPECT_NEAR(segments[k]["source_start"].get<double>(), clips[k]["start"].get<double>(), 1e-3) << k;
    EXPECT_NEAR(segments[k]["source_end"].get<double>(), clips[k]["end"].get<double>(), 1e-3) << k;
    total += clips[k]["end"].get<double>() - clips[k]["start"].get<double>();
  }
  EXPECT_NEAR(done["duration"].get<double>(), total, 1e-3);

  // The file: as long as the four segments, and each segment's pictures come from its own
  // stretch of the recording, in the selection's order.
  const fs::path video = done["path"].get<std::string>();
  const auto facts = probe(video);
  ASSERT_TRUE(facts);
  EXPECT_NEAR(facts->duration, total, 0.25);
  for (std::size_t k = 0; k < segments.size(); ++k) {
    const double out_middle = (segments[k]["output_start"].get<double>() + segments[k]["output_end"].get<double>()) / 2;
    const double source_middle = (clips[k]["start"].get<double>() + clips[k]["end"].get<double>()) / 2;
    // 5.5 brightness steps a second: within 3 steps is within about half a second.
    EXPECT_NEAR(brightness_at(video, out_middle), brightness_at(brightening_video(), source_middle), 3.0)
        << "segment " << k << " shows the recording at " << source_middle << " s";
  }
}

TEST(HighlightReel, ASelectionThatCannotBeRenderedFailsWithItsReasonAndLeavesNoResult) {
  const std::string recording = brightening_video().string();
  const auto clip = [&](const std::string& source, double start, double end) {
    return Json{{"match_id", "brightening-36s.mp4"}, {"source", source}, {"start", start}, {"end", end}};
  };
  struct Case {
    const char* name;
    std::string selection;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"not a selection", "[1, 2]", "Pilihan segmen Highlight tidak valid."},
      {"no segments", R"({"clips": []})", "Pilihan segmen Highlight kosong: tidak ada segmen untuk dirender."},
      {"past the end", Json{{"clips", {clip(recording, 2, 5), clip(recording, 30, 40)}}}.dump(),
       "Segmen Highlight 2 melewati akhir rekamannya (36 detik)."},
      {"recording gone", Json{{"clips", {clip("/nonexistent/talk.mp4", 2, 5)}}}.dump(),
       "Segmen Highlight 1 tidak dapat dirender: Path video sumber tidak valid: file tidak ditemukan: /nonexistent/talk.mp4"},
      {"backwards", Json{{"clips", {clip(recording, 8, 4)}}}.dump(),
       "Segmen Highlight 1 tidak valid: awal dan akhirnya bukan rentang waktu."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto args = reel_args(dir.path() / "render", "job_bad");
    args.insert(args.end(), {"--highlight-selection", c.selection});
    WorkerSession session(args);
    EXPECT_NE(session.finish(), 0);
    ASSERT_FALSE(session.events().empty());
    const Json last = session.events().back();
    EXPECT_EQ(last.value("type", ""), "job_failed") << last.dump();
    EXPECT_EQ(last.value("message", ""), c.message);
    EXPECT_TRUE(session.of_type("job_completed").empty());
    bool any_video = false;
    if (fs::exists(dir.path() / "render"))
      for (const auto& entry : fs::recursive_directory_iterator(dir.path() / "render"))
        any_video = any_video || entry.path().extension() == ".mp4";
    EXPECT_FALSE(any_video);
  }
}

}  // namespace
}  // namespace tarvoni::testing
