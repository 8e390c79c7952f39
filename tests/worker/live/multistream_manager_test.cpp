// The stand-in worker's multi-stream manager run for real, with the fake yt-dlp of the end-to-end
// tests serving two streams of different colours: titles and channels from the metadata, pictures
// for the stream-map dialog (at start and on request), a party whose Party Clip renders from both
// buffers in the segments' layouts, a cancelled render leaving nothing, the TikTok session's
// cookies reaching yt-dlp from a private file that goes with the stream; and the compatibility
// verdict and live search as the page reads them; a stream that cannot be read ending failed. With
// RECORD_MULTISTREAM_FIXTURE set to a file, the events and answers of the run are written there
// and beside it (the interface tests' recorded fixtures).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "contract/worker_events.hpp"
#include "support/picture_colour.hpp"
#include "support/temp_home.hpp"
#include "worker/worker_harness.hpp"

namespace tarvoni::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kFakeLive = fs::path(TARVONI_SOURCE_DIR) / "tests" / "fixtures" / "fake_live";

// 40 s of one colour with a quiet tone, as MPEG-TS (what the fake yt-dlp streams).
fs::path coloured_stream(const std::string& colour) {
  return generated_video("live-" + colour + ".ts",
                         {"-f",        "lavfi", "-i",      "color=c=" + colour + ":s=320x180:r=10:d=40",
                          "-f",        "lavfi", "-i",      "aevalsrc='0.01*sin(2*PI*440*t)':s=22050:d=40",
                          "-shortest", "-c:v",  "libx264", "-preset",
                          "ultrafast", "-g",    "20",      "-pix_fmt",
                          "yuv420p",   "-c:a",  "aac",     "-f",
                          "mpegts"});
}

class ManagerRun : public ::testing::Test {
 protected:
  void SetUp() override {
    sources = dir.make_dir("sources");
    fs::copy_file(coloured_stream("red"), sources / "partyone.ts");
    fs::copy_file(coloured_stream("blue"), sources / "partytwo.ts");
    temp = dir.make_dir("temp");
    output = dir.make_dir("render");
  }

  using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

  std::unique_ptr<WorkerSession> start(const Environment& more = {}) {
    Environment environment{{"PATH", kFakeLive.string() + ":" + std::getenv("PATH")},
                            {"FAKE_LIVE_SOURCES", sources.string()},
                            {"FAKE_LIVE_SOURCE", (sources / "partyone.ts").string()},
                            {"FAKE_LIVE_COOKIES", (dir.path() / "cookies-seen").string()}};
    environment.insert(environment.end(), more.begin(), more.end());
    return std::make_unique<WorkerSession>(
        std::vector<std::string>{"--multistream-manager", "--temp-dir", temp.string(), "--output-dir", output.string()},
        environment);
  }

  static std::string add(const std::string& id, const std::string& url) {
    return Json{{"command", "add"}, {"stream_id", id},   {"url", url},         {"mode", "gaming"},
                {"layout", "auto"}, {"clip_length", 60}, {"buffer_minutes", 5}}
        .dump();
  }

  // Reads stream updates until `done` says the streams are where the test wants them.
  static void read_updates_until(WorkerSession& session, const std::function<bool()>& done) {
    while (!done()) ASSERT_TRUE(session.read_until("stream_update")) << session.stderr_text();
  }

  static bool has(const WorkerSession& session, const std::string& stream, const char* key) {
    for (const auto& event : session.of_type("stream_update"))
      if (event.value("stream_id", "") == stream && event.contains(key)) return true;
    return false;
  }

  static int pictures(const WorkerSession& session, const std::string& stream) {
    int count = 0;
    for (const auto& event : session.of_type("stream_update"))
      if (event.value("stream_id", "") == stream && event.contains("live_preview")) ++count;
    return count;
  }

  static bool live(const WorkerSession& session, const std::string& stream) {
    for (const auto& event : session.of_type("stream_update"))
      if (event.value("stream_id", "") == stream && event.value("status", "") == "live") return true;
    return false;
  }

  std::vector<fs::path> files_in(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error))
      if (entry.is_regular_file()) found.push_back(entry.path());
    return found;
  }

  TempDir dir;
  fs::path sources, temp, output;
};

TEST_F(ManagerRun, TwoStreamsGetTitlesPicturesAndAPartyClipShowingBoth) {
  auto session = start();
  session->send(add("aaaaaaaaaaaa", "https://www.twitch.tv/partyone"));
  session->send(add("bbbbbbbbbbbb", "https://www.twitch.tv/partytwo"));
  read_updates_until(*session, [&] {
    return live(*session, "aaaaaaaaaaaa") && live(*session, "bbbbbbbbbbbb") && has(*session, "aaaaaaaaaaaa", "title") &&
           has(*session, "bbbbbbbbbbbb", "title") && pictures(*session, "aaaaaaaaaaaa") > 0 &&
           pictures(*session, "bbbbbbbbbbbb") > 0;
  });
  for (const auto& event : session->of_type("stream_update")) {
    if (event.contains("title")) {
      const std::string name = event["stream_id"] == "aaaaaaaaaaaa" ? "partyone" : "partytwo";
      EXPECT_EQ(event["title"], "Live " + name);
      EXPECT_EQ(event["channel"], name);
    }
    if (event.contains("live_preview")) {
      EXPECT_TRUE(event["live_preview"]["image"].get<std::string>().starts_with("data:image/jpeg;base64,/9j/"));
      EXPECT_TRUE(event["live_preview"]["captured_at"].is_number());
    }
  }
  // A layout command asks for a fresh picture.
  session->send(R"({"command":"reanalyze_layout","stream_id":"aaaaaaaaaaaa"})");
  read_updates_until(*session, [&] { return pictures(*session, "aaaaaaaaaaaa") > 1; });

  session->send(
      R"({"command":"create_party","party_id":"p00000000001","name":"Duo","stream_ids":["aaaaaaaaaaaa","bbbbbbbbbbbb"],"mode":"auto_director","gameplay_director_mode":"auto","smart_audio":true})");
  auto offered = session->read_until("party_candidate");
  ASSERT_TRUE(offered) << session->stderr_text();
  const Json candidate = (*offered)["candidate"];
  EXPECT_EQ(candidate["sources"][0]["title"], "Live partyone");
  EXPECT_EQ(candidate["sources"][1]["channel"], "partytwo");
  EXPECT_EQ(candidate["sources"][0]["width"], 320);
  EXPECT_EQ(candidate["sources"][0]["height"], 180);
  // Each stream's stretch is a video file of its own, for the Edit Workspace's party mode.
  for (const auto& source : candidate["sources"]) {
    ASSERT_TRUE(source.contains("path")) << source.dump();
    auto file = probe(source["path"].get<std::string>());
    ASSERT_TRUE(file) << source.dump();
    EXPECT_EQ(file->width, 320);
    EXPECT_GT(file->duration, source["base_offset"].get<double>());
  }

  session->send(Json{{"command", "set_output_root"}, {"path", (output / "Livestream").string()}}.dump());
  session->send(Json{{"command", "render_party_candidate"},
                     {"party_id", "p00000000001"},
                     {"candidate_id", candidate["candidate_id"]},
                     {"timeline", candidate["timeline"]},
                     {"render_quality", "auto"},
                     {"render_options", Json::object()},
                     {"manual_overrides", Json::array()},
                     {"source_offsets", Json::object()},
                     {"sync_anchor", nullptr},
                     {"sync_points", Json::object()}}
                    .dump());
  auto ready = session->read_until("party_clip_ready");
  ASSERT_TRUE(ready) << session->stderr_text();
  EXPECT_EQ((*ready)["party_id"], "p00000000001");
  EXPECT_EQ((*ready)["candidate_id"], candidate["candidate_id"]);
  EXPECT_EQ((*ready)["candidate"]["status"], "completed");
  const fs::path clip = (*ready)["path"].get<std::string>();
  EXPECT_EQ((*ready)["candidate"]["path"], clip.string());
  EXPECT_EQ(clip.parent_path(), output / "Livestream");
  EXPECT_TRUE(session->of_type("party_render_progress").size() >= 3);
  EXPECT_TRUE(session->of_type("party_render_failed").empty());

  // It plays: 9:16, thirty seconds, picture and sound.
  auto facts = probe(clip);
  ASSERT_TRUE(facts) << clip;
  EXPECT_EQ(facts->width, 720);
  EXPECT_EQ(facts->height, 1280);
  EXPECT_NEAR(facts->duration, 30, 0.5);
  EXPECT_EQ(facts->video_codec, "h264");
  EXPECT_EQ(facts->audio_codec, "aac");
  // Each segment in its layout: the gameplay stream (red) alone, then above the camera (blue),
  // then the two stacked with the camera's stream on top.
  // One look at the picture a check, named with what the render was given when it fails.
  const auto expect_colour = [&](bool (*is)(const std::array<int, 3>&), double seconds, double y) {
    const auto colour = colour_at(clip, seconds, 0.5, y);
    EXPECT_TRUE(is(colour)) << rgb_text(colour) << " at " << seconds << " s, y " << y
                            << "; the candidate: " << candidate.dump() << "\n"
                            << session->stderr_text();
  };
  expect_colour(reddish, 4, 0.2);
  expect_colour(reddish, 4, 0.8);
  expect_colour(reddish, 14, 0.3);
  expect_colour(bluish, 14, 0.85);
  expect_colour(reddish, 25, 0.25);
  expect_colour(bluish, 25, 0.75);
  // Nothing but the clip is left: no partial file, no work folder.
  EXPECT_EQ(files_in(output), std::vector<fs::path>{clip});
  EXPECT_FALSE(fs::exists(temp / "party-renders" / ("party-" + candidate["candidate_id"].get<std::string>())));

  // Every event of the real session is one the contract declares, with its members.
  for (const auto& event : session->events())
    if (auto checked = contract::check_worker_event(event); !checked) ADD_FAILURE() << checked.error();

  if (const char* record = std::getenv("RECORD_MULTISTREAM_FIXTURE")) {
    std::ofstream(record) << Json{{"events", session->events()}}.dump(1) << "\n";
  }
  session->send(R"({"command":"shutdown"})");
  EXPECT_EQ(session->finish(), 0);
}

TEST_F(ManagerRun, ACancelledRenderLeavesNoFile) {
  auto session = start();
  session->send(add("aaaaaaaaaaaa", "https://www.twitch.tv/partyone"));
  session->send(add("bbbbbbbbbbbb", "https://www.twitch.tv/partytwo"));
  read_updates_until(*session, [&] { return live(*session, "aaaaaaaaaaaa") && live(*session, "bbbbbbbbbbbb"); });
  session->send(
      R"({"command":"create_party","party_id":"p00000000002","name":"Duo","stream_ids":["aaaaaaaaaaaa","bbbbbbbbbbbb"],"mode":"custom","gameplay_director_mode":"auto","smart_audio":false})");
  auto offered = session->read_until("party_candidate");
  ASSERT_TRUE(offered);
  const std::string id = (*offered)["candidate"]["candidate_id"];
  session->send(Json{{"command", "render_party_candidate"},
                     {"party_id", "p00000000002"},
                     {"candidate_id", id},
                     {"timeline", Json::array()},
                     {"render_quality", "1080p"},
                     {"render_options", Json::object()}}
                    .dump());
  ASSERT_TRUE(session->read_until("party_render_progress"));
  session->send(Json{{"command", "cancel_party_render"}, {"party_id", "p00000000002"}, {"candidate_id", id}}.dump());
  auto ended = session->read_until("party_render_failed");
  ASSERT_TRUE(ended) << session->stderr_text();
  EXPECT_EQ((*ended)["message"], "Render Party Clip dibatalkan.");
  EXPECT_EQ((*ended)["party_id"], "p00000000002");
  EXPECT_TRUE(session->of_type("party_clip_ready").empty());
  EXPECT_TRUE(files_in(output).empty());
  EXPECT_FALSE(fs::exists(temp / "party-renders" / ("party-" + id)));
  session->send(R"({"command":"shutdown"})");
  EXPECT_EQ(session->finish(), 0);
}

// A Party Clip candidate's files of its streams are the user's only, and go when the manager
// ends; a manager starting sweeps those an earlier one left behind. Live streams at the manager's
// end are not reported removed: the host's "manager_stopped" tells the page they stopped.
TEST_F(ManagerRun, PartyFilesArePrivateAndGoWithTheManagerWhoseStreamsStayListed) {
  const fs::path stale = temp / "party-renders" / "sources" / "p00000000009-1";
  fs::create_directories(stale);
  write_text(stale / "1.mp4", "an earlier run's stream");
  auto session = start();
  session->send(add("aaaaaaaaaaaa", "https://www.twitch.tv/partyone"));
  session->send(add("bbbbbbbbbbbb", "https://www.twitch.tv/partytwo"));
  read_updates_until(*session, [&] { return live(*session, "aaaaaaaaaaaa") && live(*session, "bbbbbbbbbbbb"); });
  EXPECT_FALSE(fs::exists(stale));
  session->send(
      R"({"command":"create_party","party_id":"p00000000003","name":"Duo","stream_ids":["aaaaaaaaaaaa","bbbbbbbbbbbb"],"mode":"custom","gameplay_director_mode":"auto","smart_audio":false})");
  auto offered = session->read_until("party_candidate");
  ASSERT_TRUE(offered) << session->stderr_text();
  std::vector<fs::path> files;
  for (const auto& source : (*offered)["candidate"]["sources"]) {
    ASSERT_TRUE(source.contains("path")) << source.dump();
    files.emplace_back(source["path"].get<std::string>());
  }
  ASSERT_EQ(files.size(), 2u);
  struct stat info {};
  for (const auto& file : files) {
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << file;
  }
  ASSERT_EQ(::stat(files[0].parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  session->send(R"({"command":"shutdown"})");
  EXPECT_EQ(session->finish(), 0);
  for (const auto& file : files) EXPECT_FALSE(fs::exists(file)) << file;
  EXPECT_TRUE(session->of_type("stream_removed").empty());
  EXPECT_TRUE(session->of_type("stream_inactive").empty());
}

TEST_F(ManagerRun, ATikTokStreamIsReadWithTheSessionsCookiesFromAPrivateFileThatGoesWithIt) {
  auto session = start();
  session->send(Json{{"command", "set_tiktok_session"},
                     {"cookies",
                      {{{"name", "sessionid"},
                        {"value", "s3cr3t"},
                        {"domain", ".tiktok.com"},
                        {"path", "/"},
                        {"secure", true},
                        {"expires", 1900000000}},
                       {{"name", "tt\tbad"},
                        {"value", "x"},
                        {"domain", "www.tiktok.com"},
                        {"path", "/"},
                        {"secure", false},
                        {"expires", nullptr}}}}}
                    .dump());
  session->send(add("cccccccccccc", "https://www.tiktok.com/@partyone/live"));
  session->send(add("dddddddddddd", "https://www.twitch.tv/partytwo"));
  read_updates_until(*session, [&] { return live(*session, "cccccccccccc") && live(*session, "dddddddddddd"); });
  const fs::path file = temp / "sessions" / "cccccccccccc" / "cookies.txt";
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_FALSE(fs::exists(temp / "sessions" / "dddddddddddd"));  // not a TikTok stream
  // yt-dlp read the stream and its metadata with the file; a tab in a name cannot shift a field.
  const auto seen = files_in(dir.path() / "cookies-seen");
  ASSERT_EQ(seen.size(), 2u);
  for (const auto& copy : seen)
    EXPECT_EQ(read_text(copy),
              "# Netscape HTTP Cookie File\n"
              ".tiktok.com\tTRUE\t/\tTRUE\t1900000000\tsessionid\ts3cr3t\n"
              "www.tiktok.com\tFALSE\t/\tFALSE\t0\ttt bad\tx\n");
  session->send(R"({"command":"remove","stream_id":"cccccccccccc"})");
  ASSERT_TRUE(session->read_until("stream_removed"));
  EXPECT_FALSE(fs::exists(file.parent_path()));
  session->send(R"({"command":"shutdown"})");
  EXPECT_EQ(session->finish(), 0);
}

// A stream that never delivers a byte has failed, whatever way its reader ended: the event says
// so in a sentence and keeps yt-dlp's own words (its last few KiB) for the details, and the
// stream never reads as live or finished.
TEST_F(ManagerRun, AStreamThatNeverDeliversAByteEndsFailedWithYtDlpsWords) {
  fs::path empty = sources / "empty.ts";
  std::ofstream(empty).flush();
  struct Case {
    std::string name;
    std::string url;
    Environment environment;
    std::string raw;  // text the error holds
  };
  const std::vector<Case> cases{
      {"an unreachable address",
       "https://www.youtube.com/live/unreach00001",
       {{"FAKE_LIVE_UNREACHABLE", "unreach"}},
       "ERROR: [youtube] unreach00001: Unable to download webpage: <urlopen error [Errno -3] Temporary failure in "
       "name resolution>"},
      // yt-dlp retries and warns many times before it gives up: the error keeps the end.
      {"a long complaint",
       "https://www.youtube.com/live/unreach00002",
       {{"FAKE_LIVE_UNREACHABLE", "unreach"}, {"FAKE_LIVE_NOISE_LINES", "400"}},
       "Temporary failure in name resolution"},
      {"a reader that ends at once without a word",
       "https://www.twitch.tv/empty",
       {{"FAKE_LIVE_END", "1"}},
       "yt-dlp berhenti tanpa mengirim data siaran (exit code: 0)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto session = start(c.environment);
    session->send(add("eeeeeeeeeeee", c.url));
    auto ended = session->read_until("stream_inactive");
    ASSERT_TRUE(ended) << session->stderr_text();
    EXPECT_EQ((*ended)["status"], "failed");
    EXPECT_EQ((*ended)["message"], "Livestream tidak dapat dibuka: tidak ada data siaran yang diterima.");
    const std::string error = (*ended).value("error", "");
    EXPECT_NE(error.find(c.raw), std::string::npos) << error;
    EXPECT_LE(error.size(), 4096u);
    EXPECT_FALSE(live(*session, "eeeeeeeeeeee"));
    if (auto checked = contract::check_worker_event(*ended); !checked) ADD_FAILURE() << checked.error();
    if (const char* record = std::getenv("RECORD_MULTISTREAM_FIXTURE"); record && &c == &cases.front())
      std::ofstream(fs::path(record).replace_filename("unreachable-stream.json"))
          << Json{{"events", session->events()}}.dump(1) << "\n";
    session->send(R"({"command":"shutdown"})");
    EXPECT_EQ(session->finish(), 0);
  }
}

// A live clip runs at least 60 s (the hook queue asks the clip job for no less): a stream started
// with a shorter clip length still gives candidates that long, with the two seconds of margin on
// each side, and says so in the candidate's duration.
TEST_F(ManagerRun, AStreamWithAShortClipLengthGivesCandidatesALiveClipFits) {
  const fs::path burst = generated_video(
      "live-burst.ts",
      {"-f",        "lavfi", "-i",      "color=c=green:s=320x180:r=10:d=90",
       "-f",        "lavfi", "-i",      "aevalsrc='(0.01+0.8*between(t,20,23))*sin(2*PI*440*t)':s=22050:d=90",
       "-shortest", "-c:v",  "libx264", "-preset",
       "ultrafast", "-g",    "20",      "-pix_fmt",
       "yuv420p",   "-c:a",  "aac",     "-f",
       "mpegts"});
  fs::copy_file(burst, sources / "shortclips.ts");
  auto session = start({{"FAKE_LIVE_END", "1"}});
  session->send(Json{
      {"command", "add"},
      {"stream_id", "ffffffffffff"},
      {"url", "https://www.twitch.tv/shortclips"},
      {"mode", "auto"},
      {"layout", "auto"},
      {"clip_length", 30},
      {"buffer_minutes",
       5}}.dump());
  auto candidate = session->read_until("highlight_candidate");
  ASSERT_TRUE(candidate) << session->stderr_text();
  EXPECT_NEAR((*candidate)["source_ts"].get<double>(), 20, 1.5);
  EXPECT_EQ((*candidate)["duration"], 60);
  auto facts = probe((*candidate)["path"].get<std::string>());
  ASSERT_TRUE(facts);
  EXPECT_GE(facts->duration, 63.5);
  EXPECT_LE(facts->duration, 65);
  session->send(R"({"command":"shutdown"})");
  EXPECT_EQ(session->finish(), 0);
}

// Hook items of two streams run the clip job as the hook queue starts it: each clip is named
// after its stream, and the moments of the two streams never share an id (the results page
// would call the second a duplicate), while a retried item keeps its moment's id.
TEST(HookClips, ClipsOfTwoStreamsAreNamedAfterThemAndKeepTheirOwnMomentIds) {
  TempDir dir;
  const fs::path output = dir.path() / "render";
  std::vector<Json> clips;
  const std::vector<std::pair<std::string, std::string>> items{{"aaaaaaaaaaaa-1", "Live partyone - Highlight 01"},
                                                               {"bbbbbbbbbbbb-1", "Live partytwo - Highlight 01"},
                                                               {"aaaaaaaaaaaa-1", "Live partyone - Highlight 01"}};
  int run = 0;
  for (const auto& [candidate, name] : items) {
    const fs::path file = dir.path() / "candidates" / (candidate + ".mp4");
    if (!fs::exists(file)) {
      fs::create_directories(file.parent_path());
      fs::copy_file(loud_fixture_video(), file);
    }
    const Json options{{"title_override", name},
                       {"output_name", name},
                       {"output_group", name.substr(0, 13)},
                       {"live_candidate", true},
                       {"subtitle_mode", "off"}};
    WorkerSession session({"--input-path",    file.string(),
                           "--job-id",        "job_hook_" + std::to_string(++run),
                           "--output-dir",    output.string(),
                           "--temp-dir",      (output / "cache").string(),
                           "--model-dir",     (output / "models").string(),
                           "--ffmpeg",        "ffmpeg",
                           "--ffprobe",       "ffprobe",
                           "--clip-count",    "1",
                           "--clip-duration", "8",
                           "--options-json",  options.dump()});
    ASSERT_EQ(session.finish(), 0) << session.stderr_text();
    const auto ready = session.of_type("clip_ready");
    ASSERT_EQ(ready.size(), 1u);
    clips.push_back(ready.front());
    const fs::path folder = fs::path(ready.front()["path"].get<std::string>()).parent_path();
    EXPECT_EQ(folder.filename().string().rfind(name, 0), 0u) << folder;
  }
  EXPECT_NE(clips[0]["moment_id"], clips[1]["moment_id"]);
  EXPECT_EQ(clips[0]["moment_id"], clips[2]["moment_id"]);
  if (const char* record = std::getenv("RECORD_MULTISTREAM_FIXTURE"))
    std::ofstream(fs::path(record).replace_filename("hook-clips.json")) << Json{clips[0], clips[1]}.dump(1) << "\n";
}

TEST(CompatibilityProbe, MeasuresTheMachineAndGivesEveryFigureThePageShows) {
  WorkerSession session({"--multistream-compatibility"});
  ASSERT_EQ(session.finish(), 0) << session.stderr_text();
  ASSERT_EQ(session.events().size(), 1u);
  const Json& verdict = session.events().front();
  EXPECT_TRUE(verdict["overall"].is_string() && !verdict["overall"].get<std::string>().empty());
  for (const char* key : {"safe_capacity", "maximum_tested_capacity", "current_available_capacity"})
    EXPECT_TRUE(verdict[key].is_number_unsigned()) << key << ": " << verdict.dump();
  EXPECT_GE(verdict["safe_capacity"].get<unsigned>(), 1u);
  EXPECT_LE(verdict["safe_capacity"], verdict["maximum_tested_capacity"]);
  EXPECT_LE(verdict["current_available_capacity"], verdict["safe_capacity"]);
  EXPECT_GT(verdict["benchmark"]["proxy_realtime"].get<double>(), 0.0);
  EXPECT_EQ(verdict["benchmark"]["hardware_encode"], false);
  EXPECT_EQ(verdict["benchmark"]["encoder"], "libx264");
  EXPECT_EQ(verdict["benchmark"]["gpu"]["available"], false);
  if (const char* record = std::getenv("RECORD_MULTISTREAM_FIXTURE"))
    std::ofstream(fs::path(record).replace_filename("compatibility.json")) << verdict.dump(1) << "\n";
}

// Another local user makes the folder a worker of a given process id would use ahead of time,
// open to all, with "sample.ts" as a link to a file of ours. The benchmark works in a private
// folder of its own: the planted link and the file it points to stay as they were, and nothing
// of the run is left in the temporary folder.
TEST(CompatibilityProbe, LinksPlantedInAPredictableFolderReachNothing) {
  TempDir temp("capacity-planted");
  const fs::path victim = temp.write_file("victim/notes.txt", "my own notes");
  const fs::path shared = temp.make_dir("tmp");
  // The shell plants the folder for its own process id, then becomes the worker under that id.
  const std::string plant =
      "planted=\"$TMPDIR/tarvoni-capacity-$$\"; mkdir \"$planted\" && chmod 0777 \"$planted\" && "
      "ln -s \"$2\" \"$planted/sample.ts\" && exec \"$1\" --multistream-compatibility";
  platform::ProcessOptions options;
  options.argv = {"sh", "-c", plant, "sh", worker_program().string(), victim.string()};
  options.environment = {{"TMPDIR", shared.string()}};
  auto run = platform::run_to_end(options);
  ASSERT_TRUE(run) << run.error();
  ASSERT_TRUE(run->status.success()) << run->stderr_bytes;
  EXPECT_TRUE(Json::parse(run->stdout_bytes).contains("safe_capacity")) << run->stdout_bytes;

  EXPECT_EQ(read_text(victim), "my own notes");
  std::vector<fs::path> left;
  for (const auto& entry : fs::recursive_directory_iterator(shared)) left.push_back(entry.path());
  ASSERT_EQ(left.size(), 2u) << "left in the temporary folder: " << ::testing::PrintToString(left);
  const fs::path planted = left[0].filename() == "sample.ts" ? left[0].parent_path() : left[1].parent_path();
  EXPECT_TRUE(fs::is_symlink(planted / "sample.ts"));
  EXPECT_EQ(fs::read_symlink(planted / "sample.ts"), victim);
}

TEST(LiveSearchRun, TheFakeYtDlpsLiveStreamsComeBackAsThePagesRows) {
  WorkerSession session({"--multistream-search", "fake live", "--search-limit", "12"},
                        {{"PATH", kFakeLive.string() + ":" + std::getenv("PATH")}});
  ASSERT_EQ(session.finish(), 0) << session.stderr_text();
  ASSERT_EQ(session.events().size(), 1u);
  const Json& rows = session.events().front();
  ASSERT_TRUE(rows.is_array());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["video_id"], "fakelive0001");
  EXPECT_EQ(rows[0]["url"], "https://www.youtube.com/watch?v=fakelive0001");
  EXPECT_EQ(rows[0]["channel"], "Kanal Satu");
  EXPECT_EQ(rows[0]["recommended"], true);
  EXPECT_EQ(rows[1]["recommended"], false);
  if (const char* record = std::getenv("RECORD_MULTISTREAM_FIXTURE"))
    std::ofstream(fs::path(record).replace_filename("search.json")) << rows.dump(1) << "\n";
}

}  // namespace
}  // namespace tarvoni::testing
