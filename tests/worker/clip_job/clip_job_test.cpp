// The built worker run as the host runs it, against videos generated with ffmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <chrono>
#include <filesystem>
#include <optional>
#include <cstdio>
#include <set>
#include <sstream>

#include "contract/worker_events.hpp"
#include "core/json.hpp"
#include "platform/atomic_file.hpp"
#include "platform/path_search.hpp"
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include "support/fake_worker.hpp"
#include "support/recorded_output.hpp"
#include "support/slowness.hpp"
#include "support/temp_home.hpp"
#include "worker/media/face_detection.hpp"
#include "worker/worker_harness.hpp"

namespace tarvoni::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The start of a shell line that stands in for a tool and hangs, its last word the marker that
// finds it. It hangs twice as long as a test waits for the tool to start: one that ended on its own
// while the test still waited for another would look like a tool the job stopped.
std::string hanging_tool() {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(scaled(60s)).count();
  return "exec /usr/bin/python3 -c 'import time; time.sleep(" + std::to_string(seconds) + ")' ";
}

// An ffmpeg that first runs the shell `cases` (of a `case "$*" in` over its arguments, each case
// ending in ";;") and then the real one: how these tests make one of the job's tools wait, hang or
// leave a mark.
fs::path ffmpeg_stand_in(const TempDir& dir, const std::string& cases) {
  const fs::path path =
      dir.write_file("slow-ffmpeg", "#!/bin/sh\ncase \"$*\" in\n" + cases + "esac\nexec ffmpeg \"$@\"\n");
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

// Every file below `root`, so a test can say that nothing was left behind.
std::vector<fs::path> files_below(const fs::path& root) {
  std::vector<fs::path> files;
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (!entry.is_directory()) files.push_back(entry.path());
  return files;
}

std::vector<fs::path> partial_folders_below(const fs::path& root) {
  std::vector<fs::path> found;
  if (!fs::exists(root)) return found;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_directory() && entry.path().filename().string().starts_with(".partial-"))
      found.push_back(entry.path());
  return found;
}

bool lies_inside(const fs::path& path, const fs::path& folder) {
  const auto canonical = fs::weakly_canonical(path);
  const auto base = fs::weakly_canonical(folder);
  auto [end, _] = std::mismatch(base.begin(), base.end(), canonical.begin(), canonical.end());
  return end == base.end();
}

// Every event carries the job id, the stream ends with exactly one final event.
void expect_well_formed_stream(const WorkerSession& session, const std::string& job_id, const std::string& final_type) {
  ASSERT_FALSE(session.events().empty());
  int finals = 0;
  for (const auto& event : session.events()) {
    EXPECT_EQ(event.value("job_id", ""), job_id) << event.dump();
    const std::string type = event.value("type", "");
    if (type == "job_completed" || type == "job_failed" || type == "job_cancelled") ++finals;
  }
  EXPECT_EQ(finals, 1);
  EXPECT_EQ(session.events().back().value("type", ""), final_type);
  EXPECT_TRUE(session.log_lines().empty()) << session.log_lines().front();
}

TEST(ClipJob, CutsTheLoudestMomentsIntoClipsWithThumbnailsAndMetadata) {
  TempDir dir;
  const fs::path output = dir.path() / "render";
  const std::string job_id = "job_0123456789abcdef0123456789abcdef";
  WorkerSession session([&] {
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
  const std::vector<std::string> pipeline = {
      "validating_url", "downloading", "extracting_audio", "detecting_faces", "selecting_clips", "rendering", "saving"};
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
  const auto first_ready = std::find(types.begin(), types.end(), "clip_ready");
  EXPECT_LT(std::find(types.begin(), types.end(), "source_ready"), first_ready);
  EXPECT_LT(std::find(types.begin(), types.end(), "clip_progress"), first_ready);
  EXPECT_LT(first_ready, std::find(types.begin(), types.end(), "metadata_ready"));

  // A job at work as the dashboard shows it: every event before the first clip is ready, and the
  // first event of each of their types (whose members the recorded file must keep).
  Json running = Json::array();
  Json first_of_type = Json::object();
  for (const auto& event : session.events()) {
    const std::string type = event.value("type", "");
    if (type == "clip_ready") break;
    running.push_back(event);
    if (!first_of_type.contains(type)) first_of_type[type] = event;
  }
  expect_recorded_shape(Json{{"first_of_type", first_of_type}, {"events", running}}, "clip_job_running_events");
  // Every event of the real run is one the contract declares, with its members.
  for (const auto& event : session.events())
    if (auto checked = contract::check_worker_event(event); !checked) ADD_FAILURE() << checked.error();

  const auto source = session.of_type("source_ready").at(0);
  EXPECT_EQ(source["source_width"], 320);
  EXPECT_EQ(source["source_height"], 240);
  EXPECT_EQ(source["temporary"], false);
  EXPECT_NEAR(source["duration"].get<double>(), 40.0, 0.2);

  // The two loud places, each as one clip of about four seconds that starts and ends in the
  // quiet around it.
  const auto ready = session.of_type("clip_ready");
  ASSERT_EQ(ready.size(), 2u);
  std::set<int> bursts;
  for (const auto& clip : ready) {
    const double start = clip["start"].get<double>();
    const double end = clip["end"].get<double>();
    for (int burst : {9, 27})
      if (start <= burst && burst + 4 <= end && start >= burst - 1.5 && end <= burst + 5.5) bursts.insert(burst);
    EXPECT_EQ(clip["boundary_confidence"], 1.0) << clip.dump();
  }
  EXPECT_EQ(bursts, (std::set<int>{9, 27}));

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
  // The whole run and the result a reload reads back: the page checks that a clip row made from
  // the events equals the row made from metadata.json.
  expect_recorded_shape(Json{{"events", session.events()}, {"metadata", *metadata}}, "clip_job_result");
  EXPECT_EQ((*metadata)["job_id"], job_id);
  EXPECT_EQ((*metadata)["title"], "loud-9s-27s-40s");
  EXPECT_EQ((*metadata)["source_cache"], fs::canonical(loud_fixture_video()).string());
  EXPECT_EQ((*metadata)["source_metadata"]["width"], 320);
  EXPECT_EQ((*metadata)["source_metadata"]["height"], 240);
  EXPECT_TRUE((*metadata)["smart_layout"]["category"].is_string());
  ASSERT_TRUE((*metadata)["clips"].is_array());
  ASSERT_EQ((*metadata)["clips"].size(), 2u);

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
    EXPECT_NEAR(facts->duration, clip["duration"].get<double>(), 0.25);
    // "auto" scales the 134x240 9:16 crop of the 320x240 source up to 720x1280, the least a
    // platform takes.
    EXPECT_EQ(facts->width, 720);
    EXPECT_EQ(facts->height, 1280);

    auto picture = probe(thumbnail);
    ASSERT_TRUE(picture) << thumbnail;
    EXPECT_EQ(picture->video_codec, "mjpeg");
    EXPECT_EQ(picture->width, facts->width);
  }
  EXPECT_TRUE(partial_folders_below(output).empty());
}

// Each ratio and quality is a case of its own, so the renders run side by side.
struct RatioCase {
  const char* options;
  int width, height;
};
void PrintTo(const RatioCase& c, std::ostream* out) { *out << c.width << "x" << c.height; }
class ClipJobRatio : public ::testing::TestWithParam<RatioCase> {};

TEST_P(ClipJobRatio, CropsToTheRatioAndScalesToTheQualityOfTheQueueItemsVariant) {
  const RatioCase& c = GetParam();
  TempDir dir;
  const fs::path output = dir.path() / "render";
  // A 2 s clip, held to 2 s by the custom range; a fixed crop (face framing has its own test).
  std::string options = c.options;
  options.insert(options.size() - 1,
                 R"(,"timing_mode":"custom","custom_min_duration":2,"custom_max_duration":2,"framing_mode":"center")");
  WorkerSession session(clip_job_args(loud_fixture_video(), output, "job_ratio", 1, 60, options));
  EXPECT_EQ(session.finish(), 0) << c.options << session.stderr_text();
  const auto ready = session.of_type("clip_ready");
  ASSERT_EQ(ready.size(), 1u) << c.options;
  auto facts = probe(ready[0]["path"].get<std::string>());
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->width, c.width) << c.options;
  EXPECT_EQ(facts->height, c.height) << c.options;
  EXPECT_NEAR(facts->duration, 2.0, 0.25) << c.options;
  EXPECT_EQ(facts->video_codec, "h264") << c.options;
  EXPECT_EQ(ready[0]["width"], c.width) << c.options;
}

INSTANTIATE_TEST_SUITE_P(
    Presets, ClipJobRatio,
    ::testing::Values(
        // "auto" under 720: the crop scaled up to 720.
        RatioCase{R"({"output_preset":"tiktok","output_variants":["tiktok","square"],"variant_index":1})", 720, 720},
        RatioCase{R"({"output_preset":"landscape"})", 1280, 720},
        RatioCase{R"({"output_preset":"portrait"})", 720, 900},
        RatioCase{R"({"output_preset":"landscape","render_quality":"720p"})", 1280, 720},
        RatioCase{R"({"output_preset":"tiktok","render_quality":"720p"})", 720, 1280},
        RatioCase{R"({"output_preset":"portrait","render_quality":"720p"})", 720, 900}));

TEST(ClipJob, SeveralRatiosGiveEveryClipInEachAndTwoJobsOfOneSourceKeepBoth) {
  TempDir dir;
  // Options with several ratios and no queue variant give every clip in each ratio.
  {
    const fs::path output = dir.path() / "render-variants";
    WorkerSession session(clip_job_args(loud_fixture_video(), output, "job_variants", 1, 2,
                                        R"({"output_variants":["tiktok","square"],"framing_mode":"center"})"));
    EXPECT_EQ(session.finish(), 0) << session.stderr_text();
    const auto ready = session.of_type("clip_ready");
    ASSERT_EQ(ready.size(), 1u);
    ASSERT_EQ(ready[0]["variants"].size(), 2u) << ready[0].dump();
    const auto square = probe(ready[0]["variants"][1]["path"].get<std::string>());
    ASSERT_TRUE(square);
    EXPECT_EQ(square->width, 720);
    EXPECT_EQ(square->height, 720);
    EXPECT_EQ(ready[0]["variants"][0]["path"], ready[0]["path"]);
  }
  // Two jobs of one source into one output folder keep both results.
  const fs::path shared = dir.path() / "shared";
  for (int i = 0; i < 2; ++i) {
    WorkerSession session(clip_job_args(loud_fixture_video(), shared, "job_twice_" + std::to_string(i), 1, 2));
    EXPECT_EQ(session.finish(), 0);
  }
  std::set<std::string> metadata_files;
  for (const auto& file : files_below(shared))
    if (file.filename() == "metadata.json") metadata_files.insert(file.parent_path().filename().string());
  EXPECT_EQ(metadata_files, (std::set<std::string>{"loud-9s-27s-40s", "loud-9s-27s-40s (2)"}));
}

// Sends "cancel" and expects the job to end cancelled within a second (stretched on a busy
// machine), with a well-formed stream and exit code 0.
void expect_cancelled_within_a_second(WorkerSession& session, const std::string& job_id) {
  const auto asked = std::chrono::steady_clock::now();
  session.send("cancel");
  const auto cancelled = session.read_until("job_cancelled");
  const auto took = std::chrono::steady_clock::now() - asked;
  ASSERT_TRUE(cancelled);
  EXPECT_LT(took, tarvoni::testing::scaled(1s));
  EXPECT_EQ((*cancelled)["message"], "Processing cancelled.");
  EXPECT_EQ((*cancelled)["stage"], "cancelled");
  EXPECT_EQ(session.finish(), 0);
  expect_well_formed_stream(session, job_id, "job_cancelled");
}

// No file and no partial result folder below a cancelled job's output folder.
void expect_nothing_left(const fs::path& output) {
  EXPECT_TRUE(files_below(output).empty()) << files_below(output).front();
  EXPECT_TRUE(partial_folders_below(output).empty());
}

TEST(ClipJob, CancelStopsTheRunningToolWithinASecondAndLeavesNothing) {
  TempDir dir;
  const fs::path output = dir.path() / "render";
  // An ffmpeg that measures for real but hangs when asked to cut, so the cancel always finds a
  // cut running. The marker finds any process it leaves behind.
  const std::string marker = (dir.path() / "hanging-cut").string();
  const fs::path slow_ffmpeg = ffmpeg_stand_in(dir, "  *-progress*) " + hanging_tool() + "'" + marker + "' ;;\n");
  auto args = clip_job_args(loud_fixture_video(), output, "job_cancel", 2, 4);
  *std::find(args.begin(), args.end(), "ffmpeg") = slow_ffmpeg.string();
  WorkerSession session(args);

  ASSERT_TRUE(session.read_until("clip_progress"));
  // The scan before the first cut takes seconds on a busy machine: this limit only catches a hang.
  ASSERT_TRUE(eventually([&] { return !processes_mentioning(marker).empty(); }, tarvoni::testing::scaled(20s)))
      << "the cut never started";
  expect_cancelled_within_a_second(session, "job_cancel");
  EXPECT_TRUE(processes_mentioning(marker).empty()) << "a tool outlived the cancel";
  expect_nothing_left(output);
}

TEST(ClipJob, BadInputEndsWithJobFailedAndNoResult) {
  TempDir dir;
  const fs::path not_video = dir.write_file("notes.mp4", std::string(4096, 'x'));
  const fs::path folder_source = dir.make_dir("folder.mp4");
  const fs::path blocker = dir.write_file("blocker", "a file where a folder should be");
  // ffprobe reads it, and finds no picture: the probe's own code survives the words put before it.
  const fs::path audio_only =
      generated_video("audio-only-3s.mp4", {"-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-c:a", "aac"});
  struct Case {
    std::string name;
    fs::path input;
    fs::path output;
    int seconds;
    std::string message_part;
    std::string code;  // what the queue decides a retry on
    std::string options = "{}";
  };
  const std::vector<Case> cases = {
      {"missing file", dir.path() / "missing.mp4", dir.path() / "out-missing", 4,
       "Path video sumber tidak valid: file tidak ditemukan: ", "invalid_input"},
      {"folder", folder_source, dir.path() / "out-folder", 4,
       "Path video sumber tidak valid: bukan file video: ", "invalid_input"},
      {"not a video", not_video, dir.path() / "out-notvideo", 4, "File bukan video yang dapat dibaca",
       "not_video_file"},
      {"sound only", audio_only, dir.path() / "out-soundonly", 4,
       "File bukan video yang dapat dibaca: Format file tidak valid: tidak ada stream video.", "not_video_file"},
      {"shorter than one clip", loud_fixture_video(), dir.path() / "out-short", 60,
       "detik lebih pendek dari satu klip 60 detik.", "invalid_input",
       R"({"timing_mode":"custom","custom_min_duration":60})"},
      {"unwritable output", loud_fixture_video(), blocker / "render", 4,
       "Folder output tidak dapat ditulis: ", "failed"},
  };
  Json failures = Json::object();
  for (const auto& c : cases) {
    WorkerSession session(clip_job_args(c.input, c.output, "job_bad", 2, c.seconds, c.options));
    EXPECT_EQ(session.finish(), 1) << c.name;
    expect_well_formed_stream(session, "job_bad", "job_failed");
    const auto failed = session.events().back();
    EXPECT_NE(failed.value("message", "").find(c.message_part), std::string::npos)
        << c.name << ": " << failed.value("message", "");
    EXPECT_EQ(failed["stage"], "failed");
    EXPECT_EQ(failed.value("code", ""), c.code) << c.name;
    failures[c.name] = failed;
    // The History page shows this message in the interface language: its tests read this event.
    if (c.name == "shorter than one clip") expect_recorded_shape(failed, "clip_job_failed_too_short");
    EXPECT_TRUE(session.of_type("clip_ready").empty()) << c.name;
    EXPECT_TRUE(files_below(c.output).empty()) << c.name;
    EXPECT_TRUE(partial_folders_below(c.output).empty()) << c.name;
  }
  // The host's and the page's retry rules read these (tests/contract, web/test/common/queue).
  expect_recorded_shape(failures, "clip_job_failures");
}

TEST(ClipJob, WebAddressesAreDownloadedWithYtDlpWhenItIsInstalled) {
  TempDir dir;
  const fs::path bin = dir.make_dir("bin");
  const fs::path output = dir.path() / "render";
  const fs::path downloads = dir.path() / "downloads";
  auto args = clip_job_args("unused", output, "job_url", 1, 4);
  args[0] = "--url";
  args[1] = "https://video.example.test/watch?v=abc";
  // The search path below holds no ffmpeg, so the tools are given as paths, as the host may.
  *std::find(args.begin(), args.end(), "ffmpeg") = platform::find_in_path("ffmpeg").value().string();
  *std::find(args.begin(), args.end(), "ffprobe") = platform::find_in_path("ffprobe").value().string();
  args.insert(args.end(), {"--download-output-dir", downloads.string()});

  {
    WorkerSession session(args, {{"PATH", bin.string()}});
    EXPECT_EQ(session.finish(), 1);
    expect_well_formed_stream(session, "job_url", "job_failed");
    EXPECT_NE(session.events().back().value("message", "").find("yt-dlp tidak terpasang"), std::string::npos)
        << session.events().back().dump();
    EXPECT_TRUE(files_below(output).empty());
  }

  // A stand-in yt-dlp that "downloads" the fixture and reports progress in the asked form.
  const fs::path fake = dir.write_file("bin/yt-dlp",
                                       "#!/bin/sh\n"
                                       "dir=''; prev=''\n"
                                       "for a in \"$@\"; do [ \"$prev\" = -P ] && dir=\"$a\"; prev=\"$a\"; done\n"
                                       "echo 'tarvoni-progress 500 1000 NA 250.5 2'\n"
                                       "echo 'tarvoni-progress 1000 NA 1000 300 0'\n"
                                       "cp '" +
                                           loud_fixture_video().string() +
                                           "' \"$dir/Talk [abc].mp4\"\n"
                                           "echo \"tarvoni-file $dir/Talk [abc].mp4\"\n"
                                           "echo 'tarvoni-title Talk: part 1'\n");
  fs::permissions(fake, fs::perms::owner_all);
  WorkerSession session(args, {{"PATH", bin.string() + ":/usr/bin:/bin"}});
  EXPECT_EQ(session.finish(), 0) << session.stderr_text();
  expect_well_formed_stream(session, "job_url", "job_completed");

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
  EXPECT_EQ(source["source_path"], (downloads / "Talk [abc].mp4").string());
  const fs::path folder = session.events().back()["output_dir"].get<std::string>();
  EXPECT_EQ(folder.filename(), "Talk part 1");
  auto metadata = parse_json_strict(platform::read_file(folder / "metadata.json").value());
  ASSERT_TRUE(metadata);
  EXPECT_EQ((*metadata)["source_original"], "https://video.example.test/watch?v=abc");
}

// One grey picture of a clip at `seconds`, as ffmpeg decodes it, at `width` x `height`.
cv::Mat grey_frame(const fs::path& clip, double seconds, int width, int height) {
  platform::ProcessOptions options;
  options.argv = {"ffmpeg",
                  "-hide_banner",
                  "-nostdin",
                  "-v",
                  "error",
                  "-ss",
                  display_to_string(seconds),
                  "-i",
                  clip.string(),
                  "-frames:v",
                  "1",
                  "-vf",
                  "scale=" + std::to_string(width) + ":" + std::to_string(height),
                  "-f",
                  "rawvideo",
                  "-pix_fmt",
                  "gray",
                  "-"};
  auto run = platform::run_to_end(options);
  if (!run || run->stdout_bytes.size() != static_cast<std::size_t>(width * height)) return {};
  return cv::Mat(height, width, CV_8UC1, run->stdout_bytes.data()).clone();
}

// Where the largest face is across the picture (0..1), or nothing. Searched at 300 px wide, the
// size the cascade is sure of for these clips (larger, it sees a face in the suit's collar), and
// with more overlapping hits asked for than the worker asks for (12, not 5): at 5, the shuttle
// model beside the astronaut passes for a larger face in some frames.
std::optional<double> face_centre_x(const cv::Mat& frame) {
  static cv::CascadeClassifier cascade(worker::find_face_cascade().value());
  if (frame.empty() || cascade.empty()) return std::nullopt;
  cv::Mat small = frame;
  if (frame.cols > 300) cv::resize(frame, small, cv::Size(), 300.0 / frame.cols, 300.0 / frame.cols, cv::INTER_AREA);
  std::vector<cv::Rect> faces;
  cascade.detectMultiScale(small, faces, 1.1, 12, 0, cv::Size(20, 20));
  if (faces.empty()) return std::nullopt;
  const auto largest = std::max_element(faces.begin(), faces.end(),
                                        [](const cv::Rect& a, const cv::Rect& b) { return a.area() < b.area(); });
  return (largest->x + largest->width / 2.0) / small.cols;
}

TEST(ClipJob, FaceFramingKeepsAFaceThatCrossesThePictureInTheMiddleOfThePortraitClip) {
  TempDir dir;
  const std::string options =
      R"({"output_preset":"tiktok","timing_mode":"custom","custom_min_duration":6,"custom_max_duration":6,)"
      R"("framing_mode":"auto","detect_faces":true,"smart_framing":true,"subtitle_mode":"off")";
  ASSERT_TRUE(worker::find_face_cascade());

  struct Run {
    std::string mode;
    Json clip;
    std::vector<std::optional<double>> centres;  // at the start, middle and end of the clip
  };
  std::vector<Run> runs;
  for (const std::string mode : {"auto", "center"}) {
    std::string these = options;
    these.replace(these.find("\"auto\""), 6, "\"" + mode + "\"");
    const fs::path output = dir.path() / ("render-" + mode);
    WorkerSession session(clip_job_args(moving_face_video(), output, "job_face_" + mode, 1, 60, these + "}"));
    ASSERT_EQ(session.finish(), 0) << session.stderr_text();
    expect_well_formed_stream(session, "job_face_" + mode, "job_completed");
    Run run{mode, session.of_type("clip_ready").at(0), {}};
    const fs::path clip = run.clip["path"].get<std::string>();
    auto facts = probe(clip);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->width, 720);  // "auto" from a 540p source: its 302x540 crop scaled up
    EXPECT_EQ(facts->height, 1280);
    const double duration = run.clip["duration"].get<double>();
    for (double at : {0.3, duration / 2, duration - 0.4})
      run.centres.push_back(face_centre_x(grey_frame(clip, at, facts->width, facts->height)));
    if (mode == "auto") {
      bool scanned = false;
      for (const auto& event : session.of_type("job_progress")) scanned |= event["stage"] == "detecting_faces";
      EXPECT_TRUE(scanned) << "faces are looked for as a stage of its own";
    }
    runs.push_back(run);
  }

  // Face framing: the face stays near the middle from start to end, and the crop path moves
  // from the left part of the source to the right part.
  const Run& face = runs[0];
  EXPECT_EQ(face.clip["framing_mode"], "face");
  for (std::size_t i = 0; i < face.centres.size(); ++i) {
    ASSERT_TRUE(face.centres[i].has_value()) << "no face in frame " << i << " of the face-framed clip";
    EXPECT_NEAR(*face.centres[i], 0.5, 0.2) << "frame " << i;
  }
  const auto& path = face.clip["framing_path"];
  ASSERT_GE(path.size(), 2u) << face.clip.dump();
  EXPECT_LT(path.front()["x"].get<double>(), 0.45);
  EXPECT_GT(path.back()["x"].get<double>(), 0.55);
  for (std::size_t i = 1; i < path.size(); ++i) EXPECT_GE(path[i]["x"].get<double>(), path[i - 1]["x"].get<double>());

  // The centre crop of the same moment loses the face at one end or the other.
  const Run& centre = runs[1];
  EXPECT_EQ(centre.clip["framing_mode"], "center");
  int centred = 0;
  for (const auto& x : centre.centres) centred += x && std::abs(*x - 0.5) < 0.2;
  EXPECT_LT(centred, 3) << "a centre crop that kept the face centred would prove nothing";

  // The face samples are in the analysis file of the job's temporary folder, in time order.
  auto text = platform::read_file(dir.path() / "render-auto" / "cache" / "analysis.json");
  ASSERT_TRUE(text) << text.error();
  auto analysis = parse_json_strict(*text);
  ASSERT_TRUE(analysis);
  const auto& samples = (*analysis)["samples"];
  ASSERT_GT(samples.size(), 10u);
  double last = -1;
  int with_face = 0;
  for (const auto& sample : samples) {
    EXPECT_GE(sample["time"].get<double>(), last);
    last = sample["time"].get<double>();
    with_face += !sample["faces"].empty();
  }
  EXPECT_GT(with_face, static_cast<int>(samples.size()) / 2);
}

// The worker's one JSON answer of an editor mode, or a failure with its standard error.
Json editor_answer(const std::vector<std::string>& args) {
  platform::ProcessOptions options;
  options.argv = {worker_program().string()};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  auto run = platform::run_to_end(options);
  if (!run || !run->status.success()) {
    ADD_FAILURE() << (run ? run->stderr_bytes : run.error().message());
    return Json();
  }
  return parse_json_strict(run->stdout_bytes).value_or(Json());
}

// 8 s of a 1280x720 green field over which a face photo (320 px) slides from the left edge to
// the right edge: its face stays whole in a zoomed portrait crop. The tone is loud from 1 s to 7 s.
const fs::path& small_moving_face_video() {
  static const fs::path path = generated_video(
      "moving-face-720p-loud-8s.mp4",
      {"-f",
       "lavfi",
       "-i",
       "color=c=0x2E7D32:s=1280x720:r=25:d=8",
       "-loop",
       "1",
       "-framerate",
       "25",
       "-i",
       face_photo().string(),
       "-f",
       "lavfi",
       "-i",
       "sine=frequency=330:sample_rate=44100:duration=8",
       "-filter_complex",
       "[1:v]scale=320:320[face];[0:v][face]overlay=x='(W-w)*min(t/8,1)':y=(H-h)/2:shortest=1,format=yuv420p[v];"
       "[2:a]volume='if(between(t,1,7),1,0.01)':eval=frame[a]",
       "-map",
       "[v]",
       "-map",
       "[a]",
       "-t",
       "8",
       "-c:v",
       "libx264",
       "-preset",
       "ultrafast",
       "-c:a",
       "aac"});
  return path;
}

TEST(ClipJob, ARerenderWithATrimAndAZoomKeepsFollowingTheFaceAndLaysAUserPanAroundIt) {
  TempDir dir;
  ASSERT_TRUE(worker::find_face_cascade());
  const fs::path output = dir.path() / "render";
  WorkerSession session(clip_job_args(
      small_moving_face_video(), output, "job_rerender_face", 1, 60,
      R"({"output_preset":"tiktok","timing_mode":"custom","custom_min_duration":6,"custom_max_duration":6,)"
      R"("framing_mode":"auto","subtitle_mode":"off"})"));
  ASSERT_EQ(session.finish(), 0) << session.stderr_text();
  const Json clip = session.of_type("clip_ready").at(0);
  ASSERT_EQ(clip["framing_mode"], "face");
  const std::string metadata = session.of_type("metadata_ready").at(0)["metadata_path"];

  // Where the face sits across the re-rendered clip, near its start, middle and end.
  auto centres = [&](const Json& answer) {
    std::vector<std::optional<double>> found;
    const fs::path file = answer.value("path", std::string());
    auto facts = probe(file);
    if (!facts) return found;
    for (double at : {0.3, facts->duration / 2, facts->duration - 0.4})
      found.push_back(face_centre_x(grey_frame(file, at, facts->width, facts->height)));
    return found;
  };
  // As the editor sent it before: a trim, a zoom and the untouched pans of 0. The crop is a
  // smaller one and still follows the face across the picture.
  const Json zoomed =
      editor_answer({"--adjust-timing", metadata, "--clip-index", "1", "--start", "1", "--end", "7", "--crop-zoom",
                     "1.5", "--crop-pan-x", "0", "--crop-pan-y", "0", "--ffmpeg", "ffmpeg", "--ffprobe", "ffprobe"});
  const auto followed = centres(zoomed);
  ASSERT_EQ(followed.size(), 3u);
  for (std::size_t i = 0; i < followed.size(); ++i) {
    ASSERT_TRUE(followed[i].has_value()) << "no face in frame " << i << " of the re-rendered clip";
    EXPECT_NEAR(*followed[i], 0.5, 0.2) << "frame " << i;
  }
  // Without pans at all (the editor now leaves them out) the same holds.
  const Json untouched = editor_answer({"--adjust-timing", metadata, "--clip-index", "1", "--start", "1", "--end", "7",
                                        "--crop-zoom", "1.5", "--ffmpeg", "ffmpeg", "--ffprobe", "ffprobe"});
  for (const auto& x : centres(untouched)) EXPECT_TRUE(x && std::abs(*x - 0.5) < 0.2);
  // A pan the user set moves the crop around the face, as the preview shows it: in the middle of
  // the clip (the face in the middle of the source) the face sits right of the crop's centre.
  const Json panned =
      editor_answer({"--adjust-timing", metadata, "--clip-index", "1", "--start", "1", "--end", "7", "--crop-zoom",
                     "1.5", "--crop-pan-x", "-0.08", "--ffmpeg", "ffmpeg", "--ffprobe", "ffprobe"});
  const auto aside = centres(panned);
  ASSERT_EQ(aside.size(), 3u);
  for (const auto& x : aside) EXPECT_TRUE(x.has_value());
  EXPECT_GT(aside[1].value_or(0), 0.6);
}

// A 4-minute talk without a face: the same spoken sentence (espeak-ng) at 10 s, 80 s and 160 s,
// applause (loud noise) right after the second, quiet music from 30 s to 70 s and from 190 s to
// the end, silence elsewhere.
const fs::path& three_moments_video() {
  static const fs::path path = [] {
    const fs::path speech = fs::path(TARVONI_BUILD_DIR) / "test-fixtures" / "worker" / "sentence.wav";
    if (!fs::exists(speech)) {
      fs::create_directories(speech.parent_path());
      platform::ProcessOptions options;
      options.argv = {"espeak-ng",
                      "-v",
                      "id",
                      "-s",
                      "150",
                      "-w",
                      speech.string(),
                      "Selamat datang di acara kami. Hari ini kita membahas cara membuat video pendek yang "
                      "menarik, dari ide pertama sampai klip yang siap dibagikan."};
      auto run = platform::run_to_end(options);
      if (!run || !run->status.success()) ADD_FAILURE() << "espeak-ng could not speak the fixture";
    }
    return generated_video(
        "three-moments-240s.mp4",
        {"-f",
         "lavfi",
         "-i",
         "color=c=0x30343F:s=320x240:r=10:d=240",
         "-i",
         speech.string(),
         "-i",
         speech.string(),
         "-i",
         speech.string(),
         "-f",
         "lavfi",
         "-i",
         "aevalsrc='0.02*(sin(2*PI*220*t)+sin(2*PI*277*t)+sin(2*PI*330*t))*(between(t,30,70)+gte(t,190))':s=22050:d=240",
         "-f",
         "lavfi",
         "-i",
         "anoisesrc=color=pink:amplitude=0.9:sample_rate=22050:duration=6",
         "-filter_complex",
         "[1:a]adelay=10000:all=1[s1];[2:a]adelay=80000:all=1[s2];[3:a]adelay=160000:all=1[s3];"
         "[5:a]adelay=89000:all=1[clap];[4:a][s1][s2][s3][clap]amix=inputs=5:duration=first:normalize=0[a]",
         "-map",
         "0:v",
         "-map",
         "[a]",
         "-t",
         "240",
         "-c:v",
         "libx264",
         "-preset",
         "ultrafast",
         "-pix_fmt",
         "yuv420p",
         "-c:a",
         "aac"});
  }();
  return path;
}

// The speech onsets of three_moments_video(): the sentence starts at once in its file.
constexpr double kSentenceOnsets[] = {10, 80, 160};

// A default job of `count` clips of `seconds` on three_moments_video(), subtitles off.
std::vector<std::string> three_moments_job(const TempDir& dir, const std::string& job_id, int count, int seconds) {
  return clip_job_args(three_moments_video(), dir.path() / "render", job_id, count, seconds,
                       R"({"output_preset":"tiktok","subtitle_mode":"off"})");
}

// Three clips of the three moments, each following its faces, with `ffmpeg` standing in for the
// real one.
std::vector<std::string> three_moments_face_job(const TempDir& dir, const std::string& job_id, const fs::path& ffmpeg) {
  auto args = clip_job_args(three_moments_video(), dir.path() / "render", job_id, 3, 60,
                            R"({"output_preset":"tiktok","framing_mode":"auto","detect_faces":true,)"
                            R"("smart_framing":true,"subtitle_mode":"off"})");
  *std::find(args.begin(), args.end(), "ffmpeg") = ffmpeg.string();
  return args;
}

// A shell line that waits (at most the test's stretched 8 s) until `file` exists.
std::string shell_wait_for(const fs::path& file) {
  const std::string tenths = std::to_string(tarvoni::testing::scaled(8s).count() / 100);
  return "i=0; while [ ! -e '" + file.string() + "' ] && [ $i -lt " + tenths + " ]; do sleep 0.1; i=$((i+1)); done; ";
}

// A shell line that waits (bounded, as shell_wait_for) for `awaited` and leaves `seen` when it came.
std::string shell_wait_and_mark(const fs::path& awaited, const fs::path& seen) {
  return shell_wait_for(awaited) + "[ -e '" + awaited.string() + "' ] && touch '" + seen.string() + "'; ";
}

TEST(ClipJob, TheDefaultJobCutsEachSpokenMomentFromItsStartAndNoClipOfSilenceOrMusic) {
  TempDir dir;
  const auto& onsets = kSentenceOnsets;
  WorkerSession session(three_moments_job(dir, "job_three_moments", 5, 60));
  ASSERT_EQ(session.finish(), 0) << session.stderr_text();
  const auto ready = session.of_type("clip_ready");
  ASSERT_EQ(ready.size(), 3u);
  std::set<int> found;
  for (const auto& clip : ready) {
    const double start = clip["start"].get<double>();
    for (int i = 0; i < 3; ++i)
      if (start >= onsets[i] - 0.6 && start <= onsets[i]) found.insert(i);
    // The sentence lasts about 8.5 s (the second one with 6 s of applause after it): the clip
    // follows it, not the 60 s clip length, into the silence or the music.
    EXPECT_GE(clip["duration"].get<double>(), 8) << clip.dump();
    EXPECT_LE(clip["duration"].get<double>(), 17) << clip.dump();
  }
  EXPECT_EQ(found, (std::set<int>{0, 1, 2})) << "every clip opens on its sentence, at most 0.6 s before it";
  bool said = false;
  for (const auto& warning : session.of_type("warning"))
    said |= warning["message"] == "3 momen ditemukan dari 5 yang diminta.";
  EXPECT_TRUE(said) << "the queue is told why fewer clips came";
  EXPECT_EQ(session.events().back()["message"], "3 klip selesai dibuat.");
}

// The speaker beside a larger still face (tests/fixtures/faces/README.md), looped to 10 s under
// a tone loud from 2 s to 8 s: one moment whose pictures show two faces.
const fs::path& speaker_beside_still_face_video() {
  static const fs::path path = generated_video(
      "speaker-beside-still-face-loud-10s.mp4",
      {"-stream_loop", "2",
       "-i",           (fs::path(TARVONI_SOURCE_DIR) / "tests/fixtures/faces/speaker-beside-still-face.mp4").string(),
       "-f",           "lavfi",
       "-i",           "sine=frequency=440:sample_rate=44100:duration=10",
       "-filter:a",    "volume='if(between(t,2,8),1,0.05)':eval=frame",
       "-map",         "0:v",
       "-map",         "1:a",
       "-t",           "10",
       "-c:v",         "libx264",
       "-preset",      "ultrafast",
       "-pix_fmt",     "yuv420p",
       "-c:a",         "aac"});
  return path;
}

// Where two faces show, the clip job follows the one that speaks, and measures the mouths from
// the face sampling's own frames: the clip's range is decoded once for its faces.
TEST(ClipJob, TheSpeakerBesideALargerStillFaceIsFollowedFromOneDecodeOfTheClip) {
  TempDir dir;
  ASSERT_TRUE(worker::find_face_cascade());
  const fs::path tool_log = dir.path() / "tools.jsonl";
  WorkerSession session(clip_job_args(speaker_beside_still_face_video(), dir.path() / "render", "job_speaker", 1, 60,
                                      R"({"output_preset":"tiktok","framing_mode":"auto","detect_faces":true,)"
                                      R"("smart_framing":true,"subtitle_mode":"off"})"),
                        {{"TARVONI_TOOL_LOG", tool_log.string()}});
  ASSERT_EQ(session.finish(), 0) << session.stderr_text();
  expect_well_formed_stream(session, "job_speaker", "job_completed");
  const Json clip = session.of_type("clip_ready").at(0);
  EXPECT_EQ(clip["framing_mode"], "face");
  // The portrait spans the left half; the speaker's face is right of the middle.
  ASSERT_FALSE(clip["framing_path"].empty()) << clip.dump();
  for (const auto& key : clip["framing_path"]) EXPECT_GT(key["x"].get<double>(), 0.55) << clip.dump();

  auto log = platform::read_file(tool_log);
  ASSERT_TRUE(log) << log.error();
  int clip_decodes = 0;
  std::istringstream lines(*log);
  for (std::string line; std::getline(lines, line);) {
    const Json run = parse_json_strict(line).value_or(Json());
    for (const auto& argument : run.value("argv", Json::array()))
      clip_decodes += argument.is_string() && argument.get<std::string>().starts_with("fps=4,");
  }
  EXPECT_EQ(clip_decodes, 1) << *log;
}

// The faces of later clips are sampled while earlier clips are cut, one sampling at a time: a
// cancel while the second clip's faces are sampled and the first clip is cut stops both within a
// second and leaves nothing. The ffmpeg below hangs the cuts and the sampling of the last clip
// (the sentence at 80 s: those at 10 s and 160 s are cut first), and lets the others through.
TEST(ClipJob, CancelWhileLaterClipsFacesAreSampledStopsEverySamplingAndLeavesNothing) {
  TempDir dir;
  ASSERT_TRUE(worker::find_face_cascade());
  const fs::path output = dir.path() / "render";
  const std::string sampling = (dir.path() / "hanging-sampling").string();
  const std::string cut = (dir.path() / "hanging-cut").string();
  const std::string hang = hanging_tool();
  const fs::path slow_ffmpeg = ffmpeg_stand_in(dir, "  *-ss\\ [78][0-9].*fps=4,*) " + hang + "'" + sampling +
                                                        "' ;;\n"
                                                        "  *-progress*) " +
                                                        hang + "'" + cut + "' ;;\n");
  WorkerSession session(three_moments_face_job(dir, "job_cancel_faces", slow_ffmpeg));

  // The scan before the samplings takes seconds on a busy machine: this limit only catches a hang.
  ASSERT_TRUE(eventually([&] { return !processes_mentioning(sampling).empty() && !processes_mentioning(cut).empty(); },
                         tarvoni::testing::scaled(30s)))
      << "the second clip's faces were not sampled while the first clip was cut";
  EXPECT_EQ(processes_mentioning(sampling).size(), 1u) << "face samplings ran side by side";
  expect_cancelled_within_a_second(session, "job_cancel_faces");
  EXPECT_TRUE(session.of_type("clip_ready").empty());
  EXPECT_TRUE(processes_mentioning(sampling).empty()) << "a sampling outlived the cancel";
  EXPECT_TRUE(processes_mentioning(cut).empty()) << "a cut outlived the cancel";
  expect_nothing_left(output);
}

// The job as a pipeline: a clip's preparation (its shot edges and loudness; its faces once the
// source's are known) starts as soon as the sound is known, while the source's faces are still
// looked for, and the next clip is cut (and the first clip's thumbnail written) while the first is
// cut. The ffmpeg below makes one side wait (bounded) for the other to be under way and leaves a
// mark when it was: the key-frame face scan for the end of a loudness measure, the first cut for
// the start of the second. One after another, neither ever sees the other.
TEST(ClipJob, ClipsArePreparedWhileTheSourceIsScannedAndCutSideBySide) {
  TempDir dir;
  ASSERT_TRUE(worker::find_face_cascade());
  const fs::path marks = dir.path() / "marks";
  fs::create_directories(marks);
  auto wait_and_mark = [&](const std::string& awaited, const std::string& seen) {
    return shell_wait_and_mark(marks / awaited, marks / seen);
  };
  const fs::path tool_log = dir.path() / "tools.jsonl";
  const fs::path slow_ffmpeg =
      ffmpeg_stand_in(dir, "  *nokey*) " + wait_and_mark("measured", "scan-beside-preparation") +
                               ";;\n"
                               "  *clip-02.mp4*) touch '" +
                               (marks / "second-cut").string() +
                               "' ;;\n"
                               "  *clip-01.jpg*) ;;\n"
                               "  *clip-01.mp4*) " +
                               wait_and_mark("second-cut", "cuts-side-by-side") +
                               ";;\n"
                               "  *loudnorm*) ffmpeg \"$@\"; code=$?; touch '" +
                               (marks / "measured").string() + "'; exit $code ;;\n");
  WorkerSession session(three_moments_face_job(dir, "job_pipeline", slow_ffmpeg),
                        {{"TARVONI_TOOL_LOG", tool_log.string()}});
  ASSERT_EQ(session.finish(), 0) << session.stderr_text();
  expect_well_formed_stream(session, "job_pipeline", "job_completed");
  ASSERT_EQ(session.of_type("clip_ready").size(), 3u);
  EXPECT_TRUE(fs::exists(marks / "scan-beside-preparation")) << "no clip was prepared while the source was scanned";
  EXPECT_TRUE(fs::exists(marks / "cuts-side-by-side")) << "the second clip was cut after the first";

  // The moments guessed from the sound are those chosen: each clip's shot changes are looked for
  // once near each edge, and its faces sampled once.
  auto log = platform::read_file(tool_log);
  ASSERT_TRUE(log) << log.error();
  int shot_searches = 0, samplings = 0;
  std::istringstream lines(*log);
  for (std::string line; std::getline(lines, line);) {
    shot_searches += line.find("select='gt(scene") != std::string::npos;
    samplings += line.find("fps=4,") != std::string::npos;
  }
  EXPECT_EQ(shot_searches, 6) << *log;
  EXPECT_EQ(samplings, 3) << *log;
}

// A clip is cut as soon as it is prepared, even while a clip before it is still prepared: the
// first clip's loudness measure below waits (bounded) for a later clip's cut to start, and leaves a
// mark when it did. Taken in their order, no clip is cut until the first is prepared. The first
// clip's read of the source starts where a plain run of the same job cut it.
TEST(ClipJob, AClipPreparedBeforeTheOneBeforeItIsCutFirst) {
  TempDir dir;
  ASSERT_TRUE(worker::find_face_cascade());
  const fs::path first_log = dir.path() / "first-tools.jsonl";
  {
    WorkerSession plain(three_moments_face_job(dir, "job_plain", "ffmpeg"), {{"TARVONI_TOOL_LOG", first_log.string()}});
    ASSERT_EQ(plain.finish(), 0) << plain.stderr_text();
  }
  auto log = platform::read_file(first_log);
  ASSERT_TRUE(log) << log.error();
  std::string first_start;  // the "-ss" of the first clip's cut
  std::istringstream lines(*log);
  for (std::string line; std::getline(lines, line);) {
    const auto argv = parse_json_strict(line).value_or(Json()).value("argv", std::vector<std::string>());
    if (argv.empty() || !argv.back().ends_with("clip-01.mp4")) continue;
    if (const auto ss = std::ranges::find(argv, "-ss"); ss != argv.end() && ss + 1 != argv.end()) first_start = ss[1];
  }
  ASSERT_FALSE(first_start.empty()) << *log;

  const fs::path marks = dir.path() / "marks";
  fs::create_directories(marks);
  const fs::path slow_ffmpeg =
      ffmpeg_stand_in(dir, "  *'-ss " + first_start + " '*loudnorm*) " +
                               shell_wait_and_mark(marks / "later-cut", marks / "cut-before-the-first") +
                               ";;\n"
                               "  *-progress*clip-0[23].mp4*) touch '" +
                               (marks / "later-cut").string() + "' ;;\n");
  WorkerSession session(three_moments_face_job(dir, "job_ready_first", slow_ffmpeg));
  ASSERT_EQ(session.finish(), 0) << session.stderr_text();
  expect_well_formed_stream(session, "job_ready_first", "job_completed");
  ASSERT_EQ(session.of_type("clip_ready").size(), 3u);
  EXPECT_TRUE(fs::exists(marks / "cut-before-the-first")) << "no clip was cut before the first clip was prepared";
}

// The first clip's faces are sampled as soon as its edges are known from the moment guessed from
// the sound, while the source's key frames are still searched for the choice: the key-frame search
// below waits (bounded) for a sampling to start. One after another, the sampling starts only once
// the search has ended.
TEST(ClipJob, TheFirstGuessedClipsFacesAreSampledWhileTheSourcesKeyFramesAreSearched) {
  TempDir dir;
  ASSERT_TRUE(worker::find_face_cascade());
  const fs::path sampling = dir.path() / "sampling";
  const fs::path tool_log = dir.path() / "tools.jsonl";
  const fs::path slow_ffmpeg = ffmpeg_stand_in(dir, "  *nokey*) " + shell_wait_for(sampling) +
                                                        ";;\n"
                                                        "  *fps=4,*) touch '" +
                                                        sampling.string() + "' ;;\n");
  WorkerSession session(three_moments_face_job(dir, "job_sampling_beside", slow_ffmpeg),
                        {{"TARVONI_TOOL_LOG", tool_log.string()}});
  ASSERT_EQ(session.finish(), 0) << session.stderr_text();
  expect_well_formed_stream(session, "job_sampling_beside", "job_completed");
  ASSERT_EQ(session.of_type("clip_ready").size(), 3u);

  auto log = platform::read_file(tool_log);
  ASSERT_TRUE(log) << log.error();
  std::optional<double> search_end, first_sampling;
  std::istringstream lines(*log);
  for (std::string line; std::getline(lines, line);) {
    const Json run = parse_json_strict(line).value_or(Json());
    const std::string argv = run.value("argv", Json::array()).dump();
    const double started = run.value("started", 0.0);
    if (argv.find("nokey") != std::string::npos)
      search_end = std::max(search_end.value_or(0.0), started + run.value("seconds", 0.0));
    if (argv.find("fps=4,") != std::string::npos) first_sampling = std::min(first_sampling.value_or(started), started);
  }
  ASSERT_TRUE(search_end && first_sampling) << *log;
  EXPECT_LT(*first_sampling, *search_end) << "the first clip's faces were sampled " << *first_sampling - *search_end
                                          << " s after the key-frame search ended\n"
                                          << *log;
}

// A cancel in the middle of the pipeline, while the first clip's thumbnail is written and the
// second clip is cut, stops both tools within a second and leaves no file of either behind.
TEST(ClipJob, CancelWhileAThumbnailIsWrittenBesideACutStopsBothAndLeavesNothing) {
  TempDir dir;
  const fs::path output = dir.path() / "render";
  const std::string thumbnail = (dir.path() / "hanging-thumbnail").string();
  const std::string cut = (dir.path() / "hanging-cut").string();
  const std::string hang = hanging_tool();
  const fs::path slow_ffmpeg = ffmpeg_stand_in(dir, "  *clip-01.jpg*) " + hang + "'" + thumbnail +
                                                        "' ;;\n"
                                                        "  *clip-02.mp4*) " +
                                                        hang + "'" + cut + "' ;;\n");
  auto args = three_moments_job(dir, "job_cancel_pipeline", 3, 60);
  *std::find(args.begin(), args.end(), "ffmpeg") = slow_ffmpeg.string();
  WorkerSession session(args);

  // The work before the first cut takes seconds on a busy machine: this limit only catches a hang.
  ASSERT_TRUE(eventually([&] { return !processes_mentioning(thumbnail).empty() && !processes_mentioning(cut).empty(); },
                         tarvoni::testing::scaled(30s)))
      << "the first thumbnail was not written beside the second cut";
  expect_cancelled_within_a_second(session, "job_cancel_pipeline");
  EXPECT_TRUE(session.of_type("clip_ready").empty());
  EXPECT_TRUE(processes_mentioning(thumbnail).empty()) << "the thumbnail outlived the cancel";
  EXPECT_TRUE(processes_mentioning(cut).empty()) << "the cut outlived the cancel";
  expect_nothing_left(output);
}

// A sentence longer than a clip is cut inside it: such a clip starts in speech, not at a pause, and
// its boundary confidence says so by half. Its "clip_ready" is recorded for the page walk's Smart
// Timing of a clip ("Boundary 50%").
TEST(ClipJob, AClipCutInsideASentenceHasHalfItsBoundaryConfidence) {
  TempDir dir;
  WorkerSession session(three_moments_job(dir, "job_cut_sentence", 3, 6));
  ASSERT_EQ(session.finish(), 0) << session.stderr_text();
  std::optional<Json> cut;
  for (const auto& clip : session.of_type("clip_ready")) {
    const double start = clip["start"].get<double>();
    const double confidence = clip["boundary_confidence"].get<double>();
    EXPECT_TRUE(confidence == 0 || confidence == 0.5 || confidence == 1) << clip.dump();
    bool inside = false;
    for (const double onset : kSentenceOnsets) inside |= start > onset + 1 && start < onset + 7;
    if (!inside) continue;
    EXPECT_LT(confidence, 1.0) << "a clip starting inside a sentence: " << clip.dump();
    if (confidence == 0.5 && !cut) cut = clip;
  }
  ASSERT_TRUE(cut) << "no clip starts inside a sentence and ends at a pause";
  expect_recorded_shape(*cut, "clip_ready_boundary_half");
}

// A source without sound has no moments to find: the job still finishes, its clips spread evenly
// over the video, each of score 0, and says why in a warning (the finished card shows it). Its
// whole run is recorded for the page walk's finished card of a silent source.
TEST(ClipJob, ASilentSourceFinishesWithSpreadClipsOfScore0AndSaysWhy) {
  TempDir dir;
  const fs::path silent =
      generated_video("silent-20s.mp4", {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=10:duration=20", "-an", "-c:v",
                                         "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
  const std::string job_id = "job_silent";
  WorkerSession session(clip_job_args(silent, dir.path() / "render", job_id, 3, 4,
                                      R"({"output_preset":"tiktok","subtitle_mode":"off"})"));
  ASSERT_EQ(session.finish(), 0) << session.stderr_text();
  expect_well_formed_stream(session, job_id, "job_completed");
  const auto ready = session.of_type("clip_ready");
  ASSERT_EQ(ready.size(), 3u);
  for (const auto& clip : ready) EXPECT_EQ(clip.value("score", -1.0), 0.0) << clip.dump();
  bool said = false;
  for (const auto& warning : session.of_type("warning"))
    said |= warning["message"] == "Video tidak bersuara; klip disebar merata di sepanjang video.";
  EXPECT_TRUE(said) << "the queue is told why the clips are spread";
  expect_recorded_shape(Json{{"events", session.events()}}, "clip_job_silent_source");
}

TEST(ClipJob, GivenCuesAndTheLogoAreBurnedInAndTheCuesWrittenBesideTheClip) {
  TempDir dir;
  const std::string base = R"({"output_preset":"landscape","timing_mode":"custom","custom_min_duration":4,)"
                           R"("custom_max_duration":4,"subtitle_font":"DejaVu Sans")";
  // The moment comes first, without cues; then cues that change 1.5 s into it.
  std::vector<Json> clips;
  auto run = [&](const std::string& options) {
    const fs::path output = dir.path() / ("render-" + std::to_string(clips.size()));
    WorkerSession session(clip_job_args(loud_fixture_video(), output, "job_cues", 1, 60, options));
    ASSERT_EQ(session.finish(), 0) << session.stderr_text();
    clips.push_back(session.of_type("clip_ready").at(0));
  };
  ASSERT_NO_FATAL_FAILURE(run(base + R"(,"subtitle_mode":"off"})"));
  const double split = clips[0]["start"].get<double>() + 1.5;
  const std::string cues = R"(,"subtitle_cues":[{"id":"c1","start":0,"end":)" + display_to_string(split) +
                           R"(,"text":"SEBELUM"},{"id":"c2","start":)" + display_to_string(split) +
                           R"(,"end":40,"text":"TARVONI SUBTITLE","color":"#FFFF00"}])";
  // The brand logo comes along: a red square in the top right corner, in the place the logo
  // import stores it (the only logo a job may name).
  TempHome home;
  const fs::path logo = home.data() / "com.obrelu.zedodavivir" / "cache" / "brand-logo.png";
  fs::create_directories(logo.parent_path());
  platform::ProcessOptions make_logo;
  make_logo.argv = {"ffmpeg",    "-v", "error",      "-y", "-f", "lavfi", "-i", "color=c=red:s=64x64",
                    "-frames:v", "1",  logo.string()};
  ASSERT_TRUE(platform::run_to_end(make_logo).value().status.success());
  ASSERT_NO_FATAL_FAILURE(run(base + cues + R"(,"brand_logo":")" + logo.string() + "\"}"));
  const Json& with = clips[1];
  const Json& without = clips[0];
  ASSERT_EQ(with["start"], without["start"]) << "both runs cut the same moment";
  const double start = with["start"].get<double>();
  const double end = with["end"].get<double>();

  // The cue file holds the cues of the clip in clip time.
  ASSERT_TRUE(with.contains("subtitle_path")) << with.dump();
  auto ass = platform::read_file(with["subtitle_path"].get<std::string>());
  ASSERT_TRUE(ass);
  std::vector<std::string> dialogues;
  std::stringstream lines(*ass);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("Dialogue: 1,")) dialogues.push_back(line);  // layer 0 holds the boxes
  ASSERT_EQ(dialogues.size(), 2u) << *ass;
  auto ass_time = [](double seconds) {
    char text[32];
    const long long c = std::llround(seconds * 100);
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%02lld", c / 360000, c / 6000 % 60, c / 100 % 60, c % 100);
    return std::string(text);
  };
  EXPECT_TRUE(dialogues[0].starts_with("Dialogue: 1,0:00:00.00," + ass_time(split - start) + ",Caption,,0,0,0,,{"));
  EXPECT_TRUE(dialogues[0].ends_with("}{\\1c&H00FFFFFF&}SEBELUM")) << dialogues[0];
  EXPECT_TRUE(dialogues[1].starts_with("Dialogue: 1," + ass_time(split - start) + "," + ass_time(end - start) + ","));
  // Two words and "Sorot kata aktif" on by default: each word is highlighted in its share of the time.
  EXPECT_NE(dialogues[1].find("{\\2c&H0000FFFF&}{\\k0\\kf"), std::string::npos) << dialogues[1];
  EXPECT_NE(dialogues[1].find("}TARVONI{"), std::string::npos) << dialogues[1];
  EXPECT_EQ(with["subtitle_cues"].size(), 2u);
  EXPECT_NEAR(with["subtitle_cues"][1]["start"].get<double>(), split, 1e-3);
  EXPECT_EQ(with["text"], "SEBELUM TARVONI SUBTITLE");
  EXPECT_EQ(with["subtitles_enabled"], true);
  EXPECT_EQ(without["subtitles_enabled"], false);

  // At a cue's time the picture differs from the clip without cues, in its lower part.
  const double at = (end - start + 1.5) / 2;
  // "auto" landscape from the 320x240 source (its 320x180 crop scaled up to 1280x720), looked at
  // at the crop's own size.
  const cv::Mat a = grey_frame(with["path"].get<std::string>(), at, 320, 180);
  const cv::Mat b = grey_frame(without["path"].get<std::string>(), at, 320, 180);
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  const cv::Rect lower(0, 120, 320, 60);
  const double lower_diff = cv::norm(a(lower), b(lower), cv::NORM_L1) / lower.area();
  const double upper_diff = cv::norm(a(cv::Rect(0, 0, 150, 45)), b(cv::Rect(0, 0, 150, 45)), cv::NORM_L1) / (150 * 45);
  const cv::Rect corner(262, 14, 36, 36);
  const double logo_diff = cv::norm(a(corner), b(corner), cv::NORM_L1) / corner.area();
  EXPECT_GT(lower_diff, 3.0) << "the subtitle shows in the lower part";
  EXPECT_GT(logo_diff, 10.0) << "the logo shows in the top right corner";
  EXPECT_LT(upper_diff, 2.0) << "the rest of the picture is the same";
}

// Whoever wrote the options, the worker burns in no picture but the stored logo: before, a
// private picture named as the logo came back inside the clip.
TEST(ClipJob, ALogoOutsideTheStoredPlaceFailsTheJob) {
  TempHome home;
  const fs::path secret = home.home() / "Private" / "secret.png";
  write_text(secret, "private picture");
  const fs::path stored = home.data() / "com.obrelu.zedodavivir" / "cache" / "brand-logo.png";
  fs::create_directories(stored.parent_path());
  fs::create_symlink(secret, stored);
  for (const fs::path& logo : {secret, stored}) {
    const fs::path output = home.root() / "render";
    WorkerSession session(
        clip_job_args(loud_fixture_video(), output, "job_logo", 1, 4, Json{{"brand_logo", logo.string()}}.dump()));
    EXPECT_EQ(session.finish(), 1) << logo;
    expect_well_formed_stream(session, "job_logo", "job_failed");
    const Json failed = session.events().back();
    EXPECT_EQ(failed.value("message", ""), "The brand logo must be the logo chosen in the settings.") << logo;
    EXPECT_EQ(failed.value("code", ""), "invalid_input") << logo;
    EXPECT_TRUE(session.of_type("clip_ready").empty()) << logo;
    EXPECT_TRUE(files_below(output).empty()) << logo;
  }
}

// The channel name of the options is drawn at the top left of the clip, a name of filter syntax
// as text, and its text file is not left in the result folder.
TEST(ClipJob, TheChannelNameIsDrawnAtTheTopLeftOfTheClip) {
  TempDir dir;
  std::vector<Json> clips;
  auto run = [&](const std::string& brand) {
    const fs::path output = dir.path() / ("render-" + std::to_string(clips.size()));
    const Json options{{"output_preset", "landscape"}, {"timing_mode", "custom"}, {"custom_min_duration", 4},
                       {"custom_max_duration", 4},     {"subtitle_mode", "off"},  {"brand_name", brand}};
    WorkerSession session(clip_job_args(loud_fixture_video(), output, "job_name", 1, 60, options.dump()));
    ASSERT_EQ(session.finish(), 0) << session.stderr_text();
    clips.push_back(session.of_type("clip_ready").at(0));
  };
  ASSERT_NO_FATAL_FAILURE(run(""));
  ASSERT_NO_FATAL_FAILURE(run(" a'b:c,d;e[f]g\\h %{pts}\n"));
  const Json& without = clips[0];
  const Json& with = clips[1];
  ASSERT_EQ(with["start"], without["start"]) << "both runs cut the same moment";
  const fs::path folder = fs::path(with["path"].get<std::string>()).parent_path();
  for (const auto& entry : fs::directory_iterator(folder))
    EXPECT_EQ(entry.path().filename().string().find("channel-name"), std::string::npos) << entry.path();
  const double at = (with["end"].get<double>() - with["start"].get<double>()) / 2;
  const cv::Mat a = grey_frame(with["path"].get<std::string>(), at, 320, 180);
  const cv::Mat b = grey_frame(without["path"].get<std::string>(), at, 320, 180);
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  const cv::Rect name_place(0, 0, 220, 30);
  const cv::Rect rest(0, 40, 320, 140);
  EXPECT_GT(cv::norm(a(name_place), b(name_place), cv::NORM_L1) / name_place.area(), 5.0) << "the name shows";
  EXPECT_LT(cv::norm(a(rest), b(rest), cv::NORM_L1) / rest.area(), 1.0) << "the rest of the picture is the same";
}

TEST(ClipJob, AHighlightReelLastsAsLongAsItsChosenMoments) {
  TempDir dir;
  const fs::path output = dir.path() / "render";
  const Json inputs = Json::array({loud_fixture_video().string(), moving_face_video().string()});
  auto args =
      clip_job_args(loud_fixture_video(), output, "job_reel", 1, 60,
                    R"({"highlight_reel":true,"highlight_total_min_seconds":10,"highlight_total_max_seconds":12,)"
                    R"("highlight_clip_min_seconds":2,"highlight_clip_max_seconds":4,"highlight_aspect":"9:16"})");
  args.insert(args.end(), {"--highlight-reel", "--highlight-inputs", inputs.dump()});
  WorkerSession session(args);
  ASSERT_EQ(session.finish(), 0) << session.stderr_text();
  expect_well_formed_stream(session, "job_reel", "job_completed");
  const Json done = session.events().back();
  expect_recorded_shape(done, "highlight_job_completed");
  const auto& mapping = done["segment_mapping"]["segments"];
  ASSERT_GE(mapping.size(), 3u) << done.dump();
  // The compilation's Edit Workspace loads each segment's source without and with its pictures and
  // sound: the page walk's stand-in host answers with these, found by the source's file name.
  Json sources = Json::array();
  std::set<std::string> seen;
  for (const auto& segment : mapping) {
    const std::string path = segment["source_path"];
    if (!seen.insert(path).second) continue;
    Json entry{{"source_id", segment["source_id"]}};
    for (const bool assets : {false, true}) {
      std::vector<std::string> edit{"--source-edit-context",
                                    path,
                                    "--output-size",
                                    "1080x1920",
                                    "--edit-cache-root",
                                    (dir.path() / "edit-cache").string(),
                                    "--ffprobe",
                                    "ffprobe",
                                    "--ffmpeg",
                                    "ffmpeg"};
      if (!assets) edit.push_back("--skip-edit-assets");
      WorkerSession source(edit);
      ASSERT_EQ(source.finish(), 0) << source.stderr_text();
      ASSERT_EQ(source.events().size(), 1u);
      entry[assets ? "assets" : "context"] = source.events().front();
    }
    sources.push_back(entry);
  }
  expect_recorded_shape(sources, "highlight_segment_sources");
  EXPECT_EQ(done["segment_mapping"]["render"]["aspect"], "9:16");
  double chosen = 0;
  double reel_at = 0;
  for (std::size_t k = 0; k < mapping.size(); ++k) {
    const auto& segment = mapping[k];
    const double seconds = segment["source_end"].get<double>() - segment["source_start"].get<double>();
    EXPECT_GE(seconds, 2 - 1e-6);
    EXPECT_LE(seconds, 4 + 1e-6);
    EXPECT_EQ(segment["order"], k);
    EXPECT_NEAR(segment["output_start"].get<double>(), reel_at, 1e-3);
    EXPECT_TRUE(segment["source_path"] == inputs[0] || segment["source_path"] == inputs[1]) << segment.dump();
    reel_at = segment["output_end"].get<double>();
    chosen += seconds;
  }
  EXPECT_LE(chosen, 12 + 1e-6);
  EXPECT_NEAR(done["duration"].get<double>(), chosen, 1e-3);
  EXPECT_EQ(done["below_target_minimum"], chosen < 10);
  EXPECT_EQ(done["target_minimum_seconds"], 10);

  auto facts = probe(done["path"].get<std::string>());
  ASSERT_TRUE(facts);
  EXPECT_NEAR(facts->duration, chosen, 0.3);
  EXPECT_LT(facts->width, facts->height) << "9:16";
  EXPECT_EQ(facts->audio_codec, "aac");
  EXPECT_TRUE(fs::is_regular_file(done["thumbnail_path"].get<std::string>()));
  const fs::path description = done["metadata_path"].get<std::string>();
  EXPECT_EQ(description.filename(), "highlights.json");
  EXPECT_TRUE(parse_json_strict(platform::read_file(description).value()));
  EXPECT_TRUE(partial_folders_below(output).empty());
}

// A face raises a heard moment and makes none by itself, so the scan of a source with sound looks
// for faces only near what is heard: on the talk (a portrait on screen throughout) the portrait is
// found in its spoken passages and not searched in the quiet music or the silence far from them.
TEST(ClipJob, FacesAreLookedForOnlyNearWhatIsHeard) {
  TempDir dir;
  const fs::path output = dir.path() / "render";
  WorkerSession session(clip_job_args(talk_fixture_video(), output, "job_faces_heard", 5, 60,
                                      R"({"framing_mode":"auto","detect_faces":true,"subtitle_mode":"off"})"));
  ASSERT_EQ(session.finish(), 0) << session.stderr_text();
  expect_well_formed_stream(session, "job_faces_heard", "job_completed");

  auto text = platform::read_file(output / "cache" / "analysis.json");
  ASSERT_TRUE(text) << text.error();
  auto analysis = parse_json_strict(*text);
  ASSERT_TRUE(analysis);
  const std::vector<TalkPart> parts = talk_fixture_parts();
  auto from_speech = [&](double time) {
    double nearest = 1e9;
    for (const auto& part : parts)
      if (part.speech) nearest = std::min(nearest, std::max({0.0, part.start - time, time - part.end}));
    return nearest;
  };
  int spoken = 0, spoken_with_face = 0, far = 0, far_with_face = 0;
  for (const auto& sample : (*analysis)["samples"]) {
    if (sample.value("kind", "") != "faces") continue;
    const double time = sample["time"].get<double>();
    const bool face = !sample["faces"].empty();
    if (from_speech(time) == 0) spoken += 1, spoken_with_face += face;
    if (from_speech(time) > 3.5) far += 1, far_with_face += face;
  }
  ASSERT_GT(spoken, 10);
  EXPECT_GT(spoken_with_face, spoken * 3 / 4) << "the portrait is found while someone speaks";
  ASSERT_GE(far, 2) << "the talk has a stretch of music far from its passages";
  EXPECT_EQ(far_with_face, 0) << "pictures far from any sound were searched";
}

// A face only raises a moment the sound makes, by a little, so the source's faces are looked for
// only where they can still change the choice: one clip asked from a talk of six passages far
// apart, the key frames are decoded and searched in one run, around the few passages that can be
// worth the most (the chosen one among them), not over the whole source.
TEST(ClipJob, TheSourcesFacesAreSearchedOnlyAroundTheMomentsThatCanBeChosen) {
  const char* sentences[] = {
      "This is the first thing we say today, and it is not long.",
      "Here comes a second passage, which says a little more about the plan for the rest of the talk and why.",
      "A third one.",
      "The fourth passage is the longest of them all: it goes on about the show, the guests, the music and the "
      "people who watch it at home every week.",
      "Five.",
      "And the last passage closes the talk with a few words of thanks.",
  };
  std::vector<TalkPiece> pieces;
  for (const char* sentence : sentences) {
    pieces.push_back({TalkPiece::Silence, 24, ""});
    pieces.push_back({TalkPiece::Speech, 0, sentence});
  }
  pieces.push_back({TalkPiece::Silence, 4, ""});
  const BuiltTalk talk = built_talk("talk-far-apart", pieces);
  TempDir dir;
  const fs::path tool_log = dir.path() / "tools.jsonl";
  WorkerSession session(clip_job_args(talk.video, dir.path() / "render", "job_faces_chosen", 1, 60,
                                      R"({"framing_mode":"auto","detect_faces":true,"subtitle_mode":"off"})"),
                        {{"TARVONI_TOOL_LOG", tool_log.string()}});
  ASSERT_EQ(session.finish(), 0) << session.stderr_text();
  expect_well_formed_stream(session, "job_faces_chosen", "job_completed");
  const auto clips = session.of_type("clip_ready");
  ASSERT_EQ(clips.size(), 1u);
  const double start = clips[0]["start"].get<double>();
  const double end = clips[0]["end"].get<double>();

  // The stretches the runs over the source's pictures decoded (not a clip's own sampling): one
  // round, whose key frames, too few in this still picture, are decoded again in full.
  auto log = platform::read_file(tool_log);
  ASSERT_TRUE(log) << log.error();
  std::vector<std::vector<std::pair<double, double>>> runs;
  std::istringstream lines(*log);
  for (std::string line; std::getline(lines, line);) {
    auto entry = parse_json_strict(line);
    ASSERT_TRUE(entry) << line;
    const auto argv = (*entry)["argv"].get<std::vector<std::string>>();
    const bool pictures = std::ranges::any_of(argv, [](const std::string& a) {
      return a.find("format=gray") != std::string::npos && a.find("fps=4") == std::string::npos;
    });
    if (!pictures) continue;
    std::vector<std::pair<double, double>>& run = runs.emplace_back();
    double from = 0;
    for (std::size_t i = 0; i + 1 < argv.size(); ++i) {
      if (argv[i] == "-ss") from = std::stod(argv[i + 1]);
      if (argv[i] == "-i") {
        const bool limited = i >= 2 && argv[i - 2] == "-t";
        run.emplace_back(from, limited ? from + std::stod(argv[i - 1]) : talk.parts.back().end + 30);
        from = 0;
      }
    }
  }
  ASSERT_FALSE(runs.empty()) << *log;
  for (const auto& run : runs) EXPECT_EQ(run, runs.front()) << "one round of searches\n" << *log;
  const std::vector<std::pair<double, double>>& decoded = runs.front();
  auto covered = [&](double a, double b) {
    return std::ranges::any_of(decoded, [&](const auto& stretch) { return stretch.first <= a && b <= stretch.second; });
  };
  EXPECT_TRUE(covered(std::floor(start), end)) << "the chosen clip's faces were looked for: " << start << "-" << end;
  int passages_left = 0;
  for (const TalkPart& part : talk.parts)
    if (part.speech && !std::ranges::any_of(decoded, [&](const auto& stretch) {
          return stretch.first < part.end && part.start < stretch.second;
        }))
      ++passages_left;
  EXPECT_GE(passages_left, 2) << "passages that cannot be chosen were searched\n" << *log;
}

}  // namespace
}  // namespace tarvoni::testing
