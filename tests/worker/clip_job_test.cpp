// The built worker run as the host runs it, against videos generated with ffmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>

#include "core/json.hpp"
#include "platform/atomic_file.hpp"
#include "platform/path_search.hpp"
#include "support/fake_worker.hpp"
#include "support/temp_home.hpp"
#include "worker_harness.hpp"

namespace tarvoni::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The order matters to callers: the web address test overwrites the first two entries to swap the
// input path for a URL. Others replace the tool by searching for the exact text "ffmpeg", which
// matches the value and not the "--ffmpeg" flag before it.
std::vector<std::string> clip_job_args(const fs::path& input, const fs::path& output, const std::string& job_id,
                                       int count, int seconds, const std::string& options = "{}") {
  // The cache and model folders lie below the output folder, so a check that nothing is left below
  // `output` covers them as well.
  return {"--input-path", input.string(), "--job-id", job_id, "--output-dir", output.string(),
          "--temp-dir", (output / "cache").string(), "--model-dir", (output / "models").string(),
          "--ffmpeg", "ffmpeg", "--ffprobe", "ffprobe", "--clip-count", std::to_string(count),
          "--clip-duration", std::to_string(seconds), "--options-json", options};
}

// Every file below `root`, so a test can say that nothing was left behind.
std::vector<fs::path> files_below(const fs::path& root) {
  std::vector<fs::path> files;
  // A job that fails early may never create its output folder, and the recursive iterator throws
  // on a missing path, so a missing root counts as empty.
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (!entry.is_directory()) files.push_back(entry.path());
  return files;
}

// files_below skips folders, so an empty ".partial-" folder would go unnoticed there; this looks
// for the folders themselves, at any depth.
std::vector<fs::path> partial_folders_below(const fs::path& root) {
  std::vector<fs::path> found;
  if (!fs::exists(root)) return found;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_directory() && entry.path().filename().string().starts_with(".partial-")) found.push_back(entry.path());
  return found;
}

bool lies_inside(const fs::path& path, const fs::path& folder) {
  // Both paths are resolved first, so symbolic links and ".." in either one cannot make the
  // comparison go wrong.
  const auto canonical = fs::weakly_canonical(path);
  const auto base = fs::weakly_canonical(folder);
  // Compares whole path components, not characters: "/a/render2" does not lie inside "/a/render".
  // The folder counts as inside itself, and a path shorter than the folder stops the match early
  // and gives false.
  auto [end, _] = std::mismatch(base.begin(), base.end(), canonical.begin(), canonical.end());
  return end == base.end();
}

// Every event carries the job id, the stream ends with exactly one final event.
void expect_well_formed_stream(const WorkerSession& session, const std::string& job_id, const std::string& final_type) {
  // A failed ASSERT leaves only this helper, not the calling test. It has to come first because
  // back() below needs at least one event.
  ASSERT_FALSE(session.events().empty());
  int finals = 0;
  for (const auto& event : session.events()) {
    EXPECT_EQ(event.value("job_id", ""), job_id) << event.dump();
    const std::string type = event.value("type", "");
    if (type == "job_completed" || type == "job_failed" || type == "job_cancelled") ++finals;
  }
  // One final event in the whole stream, together with the next check that the last event has the
  // expected type, means nothing follows the final event.
  EXPECT_EQ(finals, 1);
  EXPECT_EQ(session.events().back().value("type", ""), final_type);
  EXPECT_TRUE(session.log_lines().empty()) << session.log_lines().front();
}

TEST(ClipJob, CutsTheLoudestMomentsIntoClipsWithThumbnailsAndMetadata) {
  TempDir dir;
  const fs::path output = dir.path() / "render";
  const std::string job_id = "job_0123456789abcdef0123456789abcdef";
  WorkerSession session(
      [&] {
        // The flag makes the worker take its AI configuration from standard input, which is why
        // the line is sent right after the session starts and before finish().
        auto args = clip_job_args(loud_fixture_video(), output, job_id, 2, 4, R"({"output_preset":"tiktok"})");
        args.insert(args.begin(), "--ai-config-stdin");
        return args;
      }());
  session.send(R"({"provider":"openai","api_key":"sk-very-secret-key","audio":true})");
  const int code = session.finish();
  EXPECT_EQ(code, 0) << session.stderr_text();
  expect_well_formed_stream(session, job_id, "job_completed");

  // The AI configuration is read and never shown again.
  for (const auto& event : session.events()) EXPECT_EQ(event.dump().find("sk-very-secret"), std::string::npos);
  EXPECT_EQ(session.stderr_text().find("sk-very-secret"), std::string::npos);

  // Stages come in pipeline order; clip rows are announced before they are ready.
  const std::vector<std::string> pipeline = {"validating_url", "downloading", "extracting_audio", "selecting_clips",
                                             "rendering", "saving"};
  // The highest stage reached so far. A stage may repeat but not go back: "rendering" (4) followed
  // by "selecting_clips" (3) fails. The check after the loop asks that the last one reached is
  // "saving".
  std::size_t stage_index = 0;
  for (const auto& event : session.of_type("job_progress")) {
    const auto at = std::find(pipeline.begin(), pipeline.end(), event.value("stage", ""));
    ASSERT_NE(at, pipeline.end()) << event.dump();
    const auto index = static_cast<std::size_t>(at - pipeline.begin());
    EXPECT_GE(index, stage_index) << event.dump();
    stage_index = index;
    EXPECT_GE(event["progress"].get<double>(), 0);
    EXPECT_LE(event["progress"].get<double>(), 100);
  }
  EXPECT_EQ(stage_index, pipeline.size() - 1);
  const auto types = session.types();
  EXPECT_EQ(types.front(), "job_started");
  // find() gives end() for an event type that never came, so the strict comparisons below also
  // fail when one of these events is missing, not just when the order is wrong.
  const auto first_ready = std::find(types.begin(), types.end(), "clip_ready");
  EXPECT_LT(std::find(types.begin(), types.end(), "source_ready"), first_ready);
  EXPECT_LT(std::find(types.begin(), types.end(), "clip_progress"), first_ready);
  EXPECT_LT(first_ready, std::find(types.begin(), types.end(), "metadata_ready"));

  const auto source = session.of_type("source_ready").at(0);
  EXPECT_EQ(source["source_width"], 320);
  EXPECT_EQ(source["source_height"], 240);
  EXPECT_EQ(source["temporary"], false);
  EXPECT_NEAR(source["duration"].get<double>(), 40.0, 0.2);

  // The two loud places, each as one clip of four seconds.
  const auto ready = session.of_type("clip_ready");
  ASSERT_EQ(ready.size(), 2u);
  // A set, so the clips may be announced in either order, while two clips from the same place
  // would collapse into one entry and fail the comparison.
  std::set<double> starts;
  for (const auto& clip : ready) starts.insert(clip["start"].get<double>());
  EXPECT_EQ(starts, (std::set<double>{9.0, 27.0}));

  const auto completed = session.events().back();
  const fs::path folder = completed["output_dir"].get<std::string>();
  const fs::path metadata_path = completed["metadata_path"].get<std::string>();
  EXPECT_EQ(metadata_path, folder / "metadata.json");
  EXPECT_TRUE(lies_inside(folder, output));
  EXPECT_EQ(session.of_type("metadata_ready").at(0)["metadata_path"], metadata_path.string());

  auto text = platform::read_file(metadata_path);
  ASSERT_TRUE(text) << text.error();
  auto metadata = parse_json_strict(*text);
  ASSERT_TRUE(metadata) << metadata.error();
  EXPECT_EQ((*metadata)["job_id"], job_id);
  EXPECT_EQ((*metadata)["title"], "loud-9s-27s-40s");
  // The worker stores the resolved path, so the fixture's path is resolved too; otherwise a
  // symbolic link on the way to it would break the comparison.
  EXPECT_EQ((*metadata)["source_cache"], fs::canonical(loud_fixture_video()).string());
  EXPECT_EQ((*metadata)["source_metadata"]["width"], 320);
  EXPECT_EQ((*metadata)["source_metadata"]["height"], 240);
  EXPECT_TRUE((*metadata)["smart_layout"]["category"].is_string());
  ASSERT_TRUE((*metadata)["clips"].is_array());
  ASSERT_EQ((*metadata)["clips"].size(), 2u);

  // Clips are numbered from 1 in the order they are stored, and clip_ready events follow the same
  // order, so clip n is matched with the event at index n - 1.
  int number = 0;
  for (const auto& clip : (*metadata)["clips"]) {
    EXPECT_EQ(clip["clip"], ++number);
    EXPECT_EQ(clip["render_pipeline"], "cpu_compose");
    EXPECT_EQ(clip["render_hardware"], false);
    const fs::path video = clip["path"].get<std::string>();
    const fs::path thumbnail = clip["thumbnail_path"].get<std::string>();
    EXPECT_TRUE(lies_inside(video, folder)) << video;
    EXPECT_TRUE(lies_inside(thumbnail, folder)) << thumbnail;
    // The clip_ready event names the same files.
    const auto& event = ready.at(static_cast<std::size_t>(number - 1));
    EXPECT_EQ(event["path"], clip["path"]);
    EXPECT_EQ(event["thumbnail_path"], clip["thumbnail_path"]);
    EXPECT_EQ(event["clip"], number);

    auto facts = probe(video);
    ASSERT_TRUE(facts) << video;
    EXPECT_EQ(facts->video_codec, "h264");
    EXPECT_EQ(facts->audio_codec, "aac");
    EXPECT_NEAR(facts->duration, 4.0, 0.25);
    EXPECT_EQ(facts->height, 240);
    // The full 240 rows at 9:16 would give a width of 135. The allowance of 2/240 is two pixels of
    // width, so a neighbouring even width such as 134 or 136 passes.
    EXPECT_NEAR(static_cast<double>(facts->width) / facts->height, 9.0 / 16.0, 2.0 / facts->height);

    auto picture = probe(thumbnail);
    ASSERT_TRUE(picture) << thumbnail;
    EXPECT_EQ(picture->video_codec, "mjpeg");
    EXPECT_EQ(picture->width, facts->width);
  }
  EXPECT_TRUE(partial_folders_below(output).empty());
}

TEST(ClipJob, CropsToTheRatioOfTheQueueItemsVariant) {
  struct Case {
    const char* options;
    int width, height;
  };
  // From a 320x240 source each crop keeps one full side: 16:9 keeps the width and gives 320x180,
  // 4:5 keeps the height and gives 192x240. In the first case variant_index 1 picks "square" from
  // the list and wins over the output_preset "tiktok".
  const Case cases[] = {
      {R"({"output_preset":"tiktok","output_variants":["tiktok","square"],"variant_index":1})", 240, 240},
      {R"({"output_preset":"landscape"})", 320, 180},
      {R"({"output_preset":"portrait"})", 192, 240},
  };
  TempDir dir;
  int run = 0;
  for (const auto& c : cases) {
    // Each run gets its own output folder, so no result of an earlier case is below it.
    const fs::path output = dir.path() / ("render-" + std::to_string(++run));
    WorkerSession session(clip_job_args(loud_fixture_video(), output, "job_ratio", 1, 2, c.options));
    EXPECT_EQ(session.finish(), 0) << c.options << session.stderr_text();
    const auto ready = session.of_type("clip_ready");
    ASSERT_EQ(ready.size(), 1u) << c.options;
    auto facts = probe(ready[0]["path"].get<std::string>());
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->width, c.width) << c.options;
    EXPECT_EQ(facts->height, c.height) << c.options;
    EXPECT_NEAR(facts->duration, 2.0, 0.25) << c.options;
  }
  // Two jobs of one source into one output folder keep both results.
  const fs::path shared = dir.path() / "shared";
  for (int i = 0; i < 2; ++i) {
    WorkerSession session(clip_job_args(loud_fixture_video(), shared, "job_twice_" + std::to_string(i), 1, 2));
    EXPECT_EQ(session.finish(), 0);
  }
  // Holds the name of each folder with a metadata.json. The second job must get a folder of its
  // own with " (2)" added; had it written into the first one, the set would have a single entry.
  std::set<std::string> metadata_files;
  for (const auto& file : files_below(shared))
    if (file.filename() == "metadata.json") metadata_files.insert(file.parent_path().filename().string());
  EXPECT_EQ(metadata_files, (std::set<std::string>{"loud-9s-27s-40s", "loud-9s-27s-40s (2)"}));
}

TEST(ClipJob, CancelStopsTheRunningToolWithinASecondAndLeavesNothing) {
  TempDir dir;
  const fs::path output = dir.path() / "render";
  // An ffmpeg that measures for real but hangs when asked to cut, so the cancel always finds a
  // cut running. The marker finds any process it leaves behind.
  const std::string marker = (dir.path() / "hanging-cut").string();
  // Calls with "-progress" among their arguments hang and all others go to the real ffmpeg. Each
  // branch uses exec, so the tool replaces the shell instead of running as its child. The sleep of
  // 20 s far outlasts the one-second limit, so a cut that ends by itself cannot pass for a
  // cancelled one.
  const fs::path slow_ffmpeg = dir.write_file("slow-ffmpeg", "#!/bin/sh\n"
                                                             "case \"$*\" in *-progress*) exec python3 -c 'import time; time.sleep(20)' '" +
                                                                 marker + "' ;; esac\n"
                                                                          "exec ffmpeg \"$@\"\n");
  fs::permissions(slow_ffmpeg, fs::perms::owner_all);
  auto args = clip_job_args(loud_fixture_video(), output, "job_cancel", 2, 4);
  *std::find(args.begin(), args.end(), "ffmpeg") = slow_ffmpeg.string();
  WorkerSession session(args);

  // The event alone does not prove that the cut's process exists, so the test also waits for the
  // marker to show up before it cancels.
  ASSERT_TRUE(session.read_until("clip_progress"));
  ASSERT_TRUE(eventually([&] { return !processes_mentioning(marker).empty(); }, 5s)) << "the cut never started";
  // Taken before the command is sent, so the measured time includes its delivery and the stopping
  // of the tool.
  const auto asked = std::chrono::steady_clock::now();
  session.send("cancel");
  const auto cancelled = session.read_until("job_cancelled");
  const auto took = std::chrono::steady_clock::now() - asked;
  ASSERT_TRUE(cancelled);
  EXPECT_LT(took, 1s);
  EXPECT_EQ((*cancelled)["message"], "Processing cancelled.");
  EXPECT_EQ((*cancelled)["stage"], "cancelled");
  // A cancelled job exits with 0, unlike a failed one, which exits with 1; the final event is what
  // tells a cancel from a completed job.
  EXPECT_EQ(session.finish(), 0);
  expect_well_formed_stream(session, "job_cancel", "job_cancelled");

  EXPECT_TRUE(processes_mentioning(marker).empty()) << "a tool outlived the cancel";
  EXPECT_TRUE(files_below(output).empty()) << files_below(output).front();
  EXPECT_TRUE(partial_folders_below(output).empty());
}

TEST(ClipJob, BadInputEndsWithJobFailedAndNoResult) {
  TempDir dir;
  // Both this file and the folder below have a video's extension, so the worker has to look beyond
  // the name to turn them down.
  const fs::path not_video = dir.write_file("notes.mp4", std::string(4096, 'x'));
  const fs::path folder_source = dir.make_dir("folder.mp4");
  // No folder can be created below a regular file, whatever rights the test runs with; removing
  // write permission instead would not stop a run as root.
  const fs::path blocker = dir.write_file("blocker", "a file where a folder should be");
  struct Case {
    std::string name;
    fs::path input;
    fs::path output;
    int seconds;
    std::string message_part;
  };
  // Each case stops the job for one reason. The messages are matched in part because the rest
  // varies, such as the path; the fixture lasts about 40 s, so one clip of 60 s cannot fit.
  const std::vector<Case> cases = {
      {"missing file", dir.path() / "missing.mp4", dir.path() / "out-missing", 4, "The source video does not exist: "},
      {"folder", folder_source, dir.path() / "out-folder", 4, "The source is not a video file: "},
      {"not a video", not_video, dir.path() / "out-notvideo", 4, "The file is not a readable video"},
      {"shorter than one clip", loud_fixture_video(), dir.path() / "out-short", 60,
       "detik lebih pendek dari satu klip 60 detik."},
      {"unwritable output", loud_fixture_video(), blocker / "render", 4, "The output folder cannot be written: "},
  };
  for (const auto& c : cases) {
    WorkerSession session(clip_job_args(c.input, c.output, "job_bad", 2, c.seconds));
    EXPECT_EQ(session.finish(), 1) << c.name;
    expect_well_formed_stream(session, "job_bad", "job_failed");
    const auto failed = session.events().back();
    EXPECT_NE(failed.value("message", "").find(c.message_part), std::string::npos)
        << c.name << ": " << failed.value("message", "");
    EXPECT_EQ(failed["stage"], "failed");
    EXPECT_TRUE(session.of_type("clip_ready").empty()) << c.name;
    // Holds for outputs that were never created too, since both helpers return an empty list for a
    // missing folder.
    EXPECT_TRUE(files_below(c.output).empty()) << c.name;
    EXPECT_TRUE(partial_folders_below(c.output).empty()) << c.name;
  }
}

TEST(ClipJob, WebAddressesAreDownloadedWithYtDlpWhenItIsInstalled) {
  TempDir dir;
  const fs::path bin = dir.make_dir("bin");
  const fs::path output = dir.path() / "render";
  const fs::path downloads = dir.path() / "downloads";
  // "unused" only fills the place of the input path; the next two lines turn that pair into --url
  // and the address.
  auto args = clip_job_args("unused", output, "job_url", 1, 4);
  args[0] = "--url";
  args[1] = "https://video.example.test/watch?v=abc";
  // The search path below holds no ffmpeg, so the tools are given as paths, as the host may.
  *std::find(args.begin(), args.end(), "ffmpeg") = platform::find_in_path("ffmpeg").value().string();
  *std::find(args.begin(), args.end(), "ffprobe") = platform::find_in_path("ffprobe").value().string();
  // The download folder lies outside the output folder, so the downloaded video can be told apart
  // from the job's own files.
  args.insert(args.end(), {"--download-output-dir", downloads.string()});

  {
    // The search path is a single folder that is still empty, so yt-dlp is not found even on a
    // machine that has it installed.
    WorkerSession session(args, {{"PATH", bin.string()}});
    EXPECT_EQ(session.finish(), 1);
    expect_well_formed_stream(session, "job_url", "job_failed");
    EXPECT_NE(session.events().back().value("message", "").find("yt-dlp, which is not installed"), std::string::npos)
        << session.events().back().dump();
    EXPECT_TRUE(files_below(output).empty());
  }

  // A stand-in yt-dlp that "downloads" the fixture and reports progress in the asked form.
  const fs::path fake = dir.write_file(
      "bin/yt-dlp", "#!/bin/sh\n"
                    "dir=''; prev=''\n"
                    "for a in \"$@\"; do [ \"$prev\" = -P ] && dir=\"$a\"; prev=\"$a\"; done\n"
                    "echo 'tarvoni-progress 500 1000 NA 250.5 2'\n"
                    "echo 'tarvoni-progress 1000 NA 1000 300 0'\n"
                    "cp '" + loud_fixture_video().string() + "' \"$dir/Talk [abc].mp4\"\n"
                    "echo \"tarvoni-file $dir/Talk [abc].mp4\"\n"
                    "echo 'tarvoni-title Talk: part 1'\n");
  // Written files are not executable by default, and the worker has to be able to start this one
  // as a program.
  fs::permissions(fake, fs::perms::owner_all);
  // The folder with the script comes first, so it wins over an installed yt-dlp; the system
  // folders are added because the script needs cp.
  WorkerSession session(args, {{"PATH", bin.string() + ":/usr/bin:/bin"}});
  EXPECT_EQ(session.finish(), 0) << session.stderr_text();
  expect_well_formed_stream(session, "job_url", "job_completed");

  // Only events with a speed come from the script's two progress lines. The first line, 500 of
  // 1000 bytes at 250.5 bytes per second with 2 s left, gives 50 % and a speed rounded to 251. The
  // second has NA for the total and 1000 as the estimate, hence 100 %.
  std::vector<Json> downloading;
  for (const auto& event : session.of_type("job_progress"))
    if (event["stage"] == "downloading" && event.contains("speed_bps")) downloading.push_back(event);
  ASSERT_EQ(downloading.size(), 2u);
  EXPECT_EQ(downloading[0]["progress"], 50.0);
  EXPECT_EQ(downloading[0]["speed_bps"], 251);
  EXPECT_EQ(downloading[0]["downloaded_bytes"], 500);
  EXPECT_EQ(downloading[0]["total_bytes"], 1000);
  EXPECT_EQ(downloading[0]["eta"], 2);
  EXPECT_EQ(downloading[1]["progress"], 100.0) << "the estimate stands in for an unknown total";

  const auto source = session.of_type("source_ready").at(0);
  EXPECT_EQ(source["title"], "Talk: part 1");
  EXPECT_EQ(source["temporary"], false) << "a download into the user's download folder stays";
  // The file keeps the name the script reported, brackets included; the result folder below is
  // named after the title instead.
  EXPECT_EQ(source["source_path"], (downloads / "Talk [abc].mp4").string());
  const fs::path folder = session.events().back()["output_dir"].get<std::string>();
  // The colon of "Talk: part 1" is dropped from the folder name, while the title in the event
  // keeps it.
  EXPECT_EQ(folder.filename(), "Talk part 1");
  auto metadata = parse_json_strict(platform::read_file(folder / "metadata.json").value());
  ASSERT_TRUE(metadata);
  // The metadata keeps the address that was asked for, not the path of the downloaded file.
  EXPECT_EQ((*metadata)["source_original"], "https://video.example.test/watch?v=abc");
}

}  // namespace
}  // namespace tarvoni::testing
