// The one-shot modes of the built worker: one JSON value on standard output, or a "refused" line
// (message and code) on standard error with a non-zero exit code, as the host's probes read them.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include <opencv2/imgcodecs.hpp>

#include "contract/worker_failures.hpp"
#include "core/json.hpp"
#include "platform/path_search.hpp"
#include "platform/process.hpp"
#include "support/recorded_output.hpp"
#include "support/temp_home.hpp"
#include "worker/worker_harness.hpp"

namespace tarvoni::testing {
namespace {

namespace fs = std::filesystem;

struct OneShot {
  int code = -1;
  std::string out;
  std::string err;
};

OneShot run_worker(std::vector<std::string> args,
                   std::vector<std::pair<std::string, std::optional<std::string>>> environment = {}) {
  platform::ProcessOptions options;
  options.argv = {worker_program().string()};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.environment = std::move(environment);
  auto run = platform::run_to_end(options);
  if (!run) {
    ADD_FAILURE() << run.error();
    return {};
  }
  return {run->status.code.value_or(-1), run->stdout_bytes, run->stderr_bytes};
}

// The whole standard output must be one JSON value: the thumbnail probe allows nothing else.
Json whole_output(const OneShot& run) {
  auto value = parse_json_strict(run.out);
  EXPECT_TRUE(value) << run.out;
  return value ? *value : Json();
}

TEST(OneShotModes, SourceQualityOfALocalVideo) {
  const auto run =
      run_worker({"--input-path", loud_fixture_video().string(), "--probe-source-quality", "--ffprobe", "ffprobe"});
  ASSERT_EQ(run.code, 0) << run.err;
  const Json answer = whole_output(run);
  EXPECT_EQ(answer["width"], 320);
  EXPECT_EQ(answer["height"], 240);
  EXPECT_EQ(answer["quality"], "240p");
  EXPECT_EQ(answer["is_live"], false);
  EXPECT_NEAR(answer["duration"].get<double>(), 40.0, 0.2);
  expect_recorded_value(answer, "source_quality_of_local_video");
}

// A refusal is one "refused" line on standard error: the message the page shows and the code it
// decides on (a file that is no video is not tried again; a bad address is the user's to mend).
TEST(OneShotModes, RefusalsCarryTheirMessageAndCode) {
  TempDir dir;
  const fs::path not_video = dir.write_file("notes.mp4", "plain text, no video");
  const fs::path bin = dir.make_dir("bin");
  struct Case {
    std::string name;
    std::vector<std::string> args;
    int exit_code;
    std::string message_part;
    ErrorCode code;
  };
  const std::vector<Case> cases = {
      {"not a video",
       {"--input-path", not_video.string(), "--probe-source-quality", "--ffprobe", "ffprobe"},
       1,
       "File bukan video yang dapat dibaca",
       ErrorCode::not_video_file},
      {"missing",
       {"--input-path", (dir.path() / "gone.mp4").string(), "--probe-source-quality"},
       1,
       "Path video sumber tidak valid: file tidak ditemukan: ",
       ErrorCode::invalid_input},
      {"address without yt-dlp",
       {"--url", "https://video.example.test/v", "--probe-source-quality", "--ffprobe", "ffprobe"},
       1,
       "yt-dlp tidak terpasang",
       ErrorCode::invalid_input},
      {"quality of no address",
       {"--url", "ftp://example.test/v", "--probe-source-quality"},
       1,
       "Alamat video tidak valid",
       ErrorCode::invalid_input},
      {"playlist of no address",
       {"--resolve-playlist", "ftp://example.test/list"},
       1,
       "Invalid or unsupported playlist URL.",
       ErrorCode::invalid_input},
      {"thumbnail of no video",
       {"--local-thumbnail", not_video.string(), "--thumbnail-dest", (dir.path() / "t.jpg").string()},
       1,
       "File bukan video yang dapat dibaca",
       ErrorCode::not_video_file},
      {"unknown flag", {"--frobnicate"}, 2, "Unknown argument: --frobnicate", ErrorCode::failed},
      {"clip job without id", {"--input-path", not_video.string()}, 2, "A clip job needs --job-id.", ErrorCode::failed},
  };
  // What the worker wrote, for the host's readers of a failed run to decode (processing tests).
  Json recorded = Json::array();
  for (const auto& c : cases) {
    // The tools are found on the search path; the address case must not find yt-dlp there.
    const bool without_tools = c.name == "address without yt-dlp";
    const auto run = run_worker(c.args, {{"PATH", without_tools ? bin.string() : bin.string() + ":/usr/bin:/bin"}});
    EXPECT_EQ(run.code, c.exit_code) << c.name;
    EXPECT_EQ(run.out, "") << c.name;
    const auto refusal = contract::refusal_of_output(run.err);
    ASSERT_TRUE(refusal) << c.name << ": " << run.err;
    EXPECT_NE(refusal->find(c.message_part), std::string::npos) << c.name << ": " << run.err;
    EXPECT_EQ(error_code_name(refusal->code()), error_code_name(c.code)) << c.name << ": " << run.err;
    recorded.push_back({{"stderr", run.err}, {"code", error_code_name(c.code)}, {"message_part", c.message_part}});
    // The host refuses the page's quality probe of such a file with this message (recorded for
    // the page walk's stand-in host: a text file gets no channel question).
    if (c.name == "not a video")
      expect_recorded_shape(Json{{"error", refusal->message()}}, "source_quality_not_a_video");
  }
  expect_recorded_shape(recorded, "one_shot_refusals");
  EXPECT_FALSE(fs::exists(dir.path() / "t.jpg"));
}

TEST(OneShotModes, PlaylistOfASingleAddress) {
  TempDir dir;
  const fs::path bin = dir.make_dir("bin");  // no yt-dlp
  const auto run =
      run_worker({"--resolve-playlist", "https://video.example.test/talks/opening-keynote"}, {{"PATH", bin.string()}});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(whole_output(run),
            Json::parse(R"([{"title":"opening-keynote","url":"https://video.example.test/talks/opening-keynote"}])"));
}

TEST(OneShotModes, LocalThumbnailIsAJpegAtTheGivenPlace) {
  TempDir dir;
  const fs::path dest = dir.path() / "cache" / "thumbnails" / "9f3a.preview.jpg";
  const auto run = run_worker({"--local-thumbnail", loud_fixture_video().string(), "--thumbnail-dest", dest.string()});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(whole_output(run), (Json{{"thumbnail_path", dest.string()}}));
  auto facts = probe(dest);
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->video_codec, "mjpeg");
  EXPECT_EQ(facts->width, 320);
  // Nothing but the thumbnail is left in its folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dest.parent_path()), fs::directory_iterator()), 1);
}

// A stand-in yt-dlp: descriptions for -J, a "download" of the loud fixture otherwise; addresses
// naming "outdated" or "gone" fail the way old versions and removed videos do.
fs::path fake_ytdlp(const TempDir& dir) {
  const fs::path fake = dir.write_file(
      "bin/yt-dlp",
      "#!/bin/sh\n"
      "url=''; dir=''; prev=''; json=0\n"
      "for a in \"$@\"; do [ \"$prev\" = -P ] && dir=\"$a\"; [ \"$a\" = -J ] && json=1; prev=\"$a\"; url=\"$a\"; done\n"
      "case \"$url\" in *outdated*) echo 'ERROR: [youtube] abc: nsig extraction failed: Please update yt-dlp' >&2; exit 1 ;; esac\n"
      "case \"$url\" in *gone*) echo 'ERROR: [youtube] abc: Video unavailable' >&2; exit 1 ;; esac\n"
      // What yt-dlp 2023.03.04 writes for a web page that holds no video.
      "case \"$url\" in *page*) echo 'WARNING: [generic] Falling back on generic information extractor' >&2; "
      "echo \"ERROR: Unsupported URL: $url\" >&2; exit 1 ;; esac\n"
      "if [ $json = 1 ]; then\n"
      "  case \"$url\" in ytsearch1:*) echo '{\"entries\":[{\"title\":\"Match\",\"channel\":\"Found Channel\",\"channel_url\":\"https://ch.example.test/found\"}]}' ;;\n"
      "  *) echo '{\"title\":\"Talk\",\"channel\":\"Tarvoni Talks\",\"channel_url\":\"https://video.example.test/@talks\",\"channel_id\":\"UC1\"}' ;; esac\n"
      "  exit 0\n"
      "fi\n"
      "mkdir -p \"$dir\"\n"
      "echo 'tarvoni-progress 400 1000 NA 100 6'\n"
      "cp '" +
          loud_fixture_video().string() +
          "' \"$dir/Talk [abc].mp4\"\n"
          "echo 'tarvoni-progress 1000 1000 NA 100 0'\n"
          "echo \"tarvoni-file $dir/Talk [abc].mp4\"\n"
          "echo 'tarvoni-title Talk'\n");
  fs::permissions(fake, fs::perms::owner_all);
  return fake.parent_path();
}

std::vector<Json> json_lines(const std::string& text) {
  std::vector<Json> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (auto value = parse_json(line)) lines.push_back(*value);
  return lines;
}

TEST(OneShotModes, PrefetchDownloadsIntoTheResumeKeysFolderForTheClipJobToFind) {
  TempDir dir;
  const fs::path bin = fake_ytdlp(dir);
  const fs::path cache = dir.path() / "cache" / "key-1";
  const std::string url = "https://video.example.test/watch?v=abc";
  const auto run =
      run_worker({"--prefetch-source", url, "--temp-dir", cache.string(), "--ffmpeg", "ffmpeg", "--options-json", "{}"},
                 {{"PATH", bin.string() + ":/usr/bin:/bin"}});
  ASSERT_EQ(run.code, 0) << run.err;
  const auto events = json_lines(run.out);
  ASSERT_EQ(events.size(), 2u) << run.out;
  EXPECT_EQ(events[0]["type"], "prefetch_progress");
  EXPECT_EQ(events[0]["job_id"], "key-1");
  EXPECT_EQ(events[0]["progress"], 40.0);
  EXPECT_EQ(events[0]["downloaded_bytes"], 400);
  EXPECT_EQ(events[1]["progress"], 100.0);
  EXPECT_TRUE(fs::is_regular_file(cache / "download" / "Talk [abc].mp4"));

  // The clip job of the same resume key uses the download: no yt-dlp is needed any more.
  WorkerSession session(
      {"--url",
       url,
       "--job-id",
       "job_after_prefetch",
       "--output-dir",
       (dir.path() / "out").string(),
       "--temp-dir",
       cache.string(),
       "--model-dir",
       (dir.path() / "models").string(),
       "--ffmpeg",
       "/usr/bin/ffmpeg",
       "--ffprobe",
       "/usr/bin/ffprobe",
       "--clip-count",
       "1",
       "--clip-duration",
       "60",
       "--options-json",
       R"({"timing_mode":"custom","custom_min_duration":2,"custom_max_duration":2,"framing_mode":"center"})"},
      {{"PATH", dir.make_dir("empty").string()}});
  ASSERT_EQ(session.finish(), 0) << session.stderr_text();
  EXPECT_EQ(session.of_type("source_ready").at(0)["source_path"], (cache / "download" / "Talk [abc].mp4").string());

  // Failures are one "prefetch_failed" event and exit code 1, worded for the queue's retry rules.
  struct Case {
    std::string name;
    std::string url;
    std::string path;
    std::string code;
    bool action_required;
    std::string message_part;
  };
  const std::vector<Case> cases = {
      {"no yt-dlp", url, dir.make_dir("nothing").string(), "ytdlp_missing", true, "yt-dlp tidak terpasang"},
      {"old yt-dlp", "https://video.example.test/outdated", bin.string() + ":/usr/bin:/bin", "ytdlp_outdated", true,
       "membutuhkan yt-dlp yang lebih baru"},
      {"removed video", "https://video.example.test/gone", bin.string() + ":/usr/bin:/bin", "permanent_unavailable",
       false, "unavailable"},
      {"not an address", "ftp://video.example.test/v", bin.string(), "invalid_url", false, "tidak valid"},
      // A page without a video fails for good: no login or verification can mend it.
      {"not a video page", "https://video.example.test/page.html", bin.string() + ":/usr/bin:/bin", "invalid_url",
       false, "Unsupported URL"},
  };
  Json recorded = Json::object();  // by code, as the host hands them to the page
  for (const auto& c : cases) {
    const auto failed = run_worker(
        {"--prefetch-source", c.url, "--temp-dir", (dir.path() / "cache" / "key-2").string()}, {{"PATH", c.path}});
    EXPECT_EQ(failed.code, 1) << c.name;
    const auto lines = json_lines(failed.out);
    ASSERT_EQ(lines.size(), 1u) << c.name << ": " << failed.out;
    EXPECT_EQ(lines[0]["type"], "prefetch_failed") << c.name;
    EXPECT_EQ(lines[0]["job_id"], "key-2") << c.name;
    EXPECT_EQ(lines[0]["code"], c.code) << c.name;
    EXPECT_EQ(lines[0]["action_required"], c.action_required) << c.name;
    EXPECT_TRUE(lines[0]["partial_bytes"].is_number()) << c.name;
    EXPECT_NE(lines[0].value("message", "").find(c.message_part), std::string::npos)
        << c.name << ": " << lines[0].dump();
    recorded[c.code] = lines[0];
  }
  expect_recorded_value(recorded, "prefetch_failures");
}

TEST(OneShotModes, ChannelProbesThroughYtDlpAndTheFilesOwnTags) {
  TempDir dir;
  const std::vector<std::pair<std::string, std::optional<std::string>>> path = {
      {"PATH", fake_ytdlp(dir).string() + ":/usr/bin:/bin"}};
  const auto from_url = run_worker({"--channel-from-url", "https://video.example.test/watch?v=abc"}, path);
  ASSERT_EQ(from_url.code, 0) << from_url.err;
  EXPECT_EQ(whole_output(from_url),
            Json::parse(R"({"name":"Tarvoni Talks","url":"https://video.example.test/@talks","id":"UC1"})"));
  const auto outdated = run_worker({"--channel-from-url", "https://video.example.test/outdated"}, path);
  EXPECT_EQ(outdated.code, 1);
  EXPECT_NE(outdated.err.find("yt-dlp yang lebih baru"), std::string::npos) << outdated.err;

  // A file that names its channel in its tags answers from them; one that does not is searched
  // for by its title.
  const fs::path tagged = dir.path() / "tagged.mp4";
  platform::ProcessOptions tag;
  tag.argv = {"ffmpeg",       "-v",
              "error",        "-y",
              "-i",           loud_fixture_video().string(),
              "-c",           "copy",
              "-metadata",    "artist=Kanal Kita",
              "-metadata",    "comment=Kanal resmi: https://video.example.test/@kanal",
              "-metadata",    "title=Rapat",
              tagged.string()};
  ASSERT_TRUE(platform::run_to_end(tag).value().status.success());
  const auto from_tags = run_worker({"--detect-local-channel", tagged.string(), "--ffprobe", "ffprobe"}, path);
  ASSERT_EQ(from_tags.code, 0) << from_tags.err;
  EXPECT_EQ(
      whole_output(from_tags),
      Json::parse(
          R"({"source":"metadata","name":"Kanal Kita","url":"https://video.example.test/@kanal","matched_title":"Rapat"})"));
  const auto searched =
      run_worker({"--detect-local-channel", loud_fixture_video().string(), "--ffprobe", "ffprobe"}, path);
  ASSERT_EQ(searched.code, 0) << searched.err;
  EXPECT_EQ(
      whole_output(searched),
      Json::parse(
          R"({"source":"search","name":"Found Channel","url":"https://ch.example.test/found","matched_title":"Match"})"));
  expect_recorded_value(whole_output(searched), "local_channel_found_by_search");
  // Without yt-dlp nothing can be searched: an answer without a channel, so the page asks.
  const auto ffprobe = platform::find_in_path("ffprobe");
  ASSERT_TRUE(ffprobe);
  const auto unsearched =
      run_worker({"--detect-local-channel", loud_fixture_video().string(), "--ffprobe", ffprobe->string()},
                 {{"PATH", dir.make_dir("no-downloader").string()}});
  ASSERT_EQ(unsearched.code, 0) << unsearched.err;
  EXPECT_EQ(whole_output(unsearched),
            Json::parse(R"({"source":"search","name":null,"url":null,"matched_title":null})"));
  expect_recorded_value(whole_output(unsearched), "local_channel_not_found");
}

TEST(OneShotModes, SmartLayoutPreviewShowsTheDetectedLayout) {
  TempDir dir;
  const fs::path temp = dir.path() / "cache" / "smart-layout";
  auto preview = [&](const fs::path& video, bool force) {
    std::vector<std::string> args = {"--input-path",
                                     video.string(),
                                     "--smart-layout-preview",
                                     "--temp-dir",
                                     temp.string(),
                                     "--model-dir",
                                     (dir.path() / "models").string(),
                                     "--ffmpeg",
                                     "ffmpeg",
                                     "--ffprobe",
                                     "ffprobe",
                                     "--options-json",
                                     R"({"output_preset":"tiktok"})"};
    if (force) args.push_back("--force");
    return run_worker(args);
  };
  const auto face = preview(moving_face_video(), false);
  ASSERT_EQ(face.code, 0) << face.err;
  const auto lines = json_lines(face.out);
  ASSERT_GE(lines.size(), 3u);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i)
    EXPECT_EQ(lines[i]["type"], "smart_layout_progress") << lines[i].dump();
  const Json result = lines.back();
  EXPECT_EQ(result["layout"], "single_speaker") << result.dump();
  EXPECT_EQ(result["face_count"], 1);

  // The preview is the frame with the crop of the layout drawn in: outside it is darkened.
  const cv::Mat image = cv::imread(result["preview_path"].get<std::string>(), cv::IMREAD_GRAYSCALE);
  ASSERT_FALSE(image.empty());
  EXPECT_EQ(image.cols, 640);
  const auto& crop = result["crop"];
  const cv::Rect window(static_cast<int>(crop["x"].get<double>() * image.cols) + 4, 4,
                        static_cast<int>(crop["width"].get<double>() * image.cols) - 8, image.rows - 8);
  ASSERT_GT(window.width, 0);
  const double inside = cv::mean(image(window))[0];
  const int left_width = std::max(1, window.x - 8);
  const double outside =
      window.x > 20 ? cv::mean(image(cv::Rect(0, 0, left_width, image.rows)))[0]
                    : cv::mean(image(cv::Rect(window.br().x + 8, 0, image.cols - window.br().x - 8, image.rows)))[0];
  EXPECT_GT(inside, outside * 1.8) << "inside " << inside << ", outside " << outside;

  // The same source again reuses the result; --force looks again.
  const auto again = preview(moving_face_video(), false);
  EXPECT_EQ(json_lines(again.out).back(), result);
  EXPECT_NE(again.out.find("sebelumnya"), std::string::npos);
  const auto forced = preview(moving_face_video(), true);
  EXPECT_EQ(forced.out.find("sebelumnya"), std::string::npos);

  // A picture without faces gets the centre layout.
  const auto plain = preview(loud_fixture_video(), false);
  ASSERT_EQ(plain.code, 0) << plain.err;
  EXPECT_EQ(json_lines(plain.out).back()["layout"], "smart_center");
  EXPECT_TRUE(fs::is_regular_file(json_lines(plain.out).back()["preview_path"].get<std::string>()));
}

}  // namespace
}  // namespace tarvoni::testing
