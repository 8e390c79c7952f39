// One-shot worker runs against the fake worker: their command lines, result parsing and failure
// messages.
#include <gtest/gtest.h>

#include <fstream>

#include "app/worker_folder_settings.hpp"
#include "processing/local_thumbnail_probe.hpp"
#include "processing/oneshot_fixture.hpp"
#include "processing/worker_run.hpp"
#include "processing/playlist_resolution.hpp"
#include "processing/source_quality_probe.hpp"
#include "support/slowness.hpp"

namespace tarvoni::processing::test {
namespace {

using Strings = std::vector<std::string>;

// Adds nothing to the fixture; it groups the tests of one function under their own name.
class RunWorkerJson : public OneShotTest {};

TEST_F(RunWorkerJson, CommandLineEnvironmentAndResult) {
  // The plain line before the JSON stands for log output: run_worker_json has to skip it and still
  // find the result.
  worker.scenario()
      .record_environment({"ZEDODAVIVIR_GPU_RUNTIME_DIR"})
      .stdout_line("searching")
      .stdout_json(Json{{"items", Json::array()}});
  arm();
  // The search text with spaces and an ampersand must arrive as one unchanged argument. The
  // diagnostics path is added by the run itself, after the request's own flags.
  auto result = run_worker_json(
      app, contract::WorkerRequest("--multistream-search", "cats & dogs").set("--search-limit", "5"), search);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(*result, (Json{{"items", Json::array()}}));
  // Without a bundled ffmpeg the flag is left out entirely.
  EXPECT_EQ(worker_args(), (Strings{"--multistream-search", "cats & dogs", "--search-limit", "5", "--diagnostics-path",
                                    data_dir().string()}));
  // The GPU runtime folder travels in the environment, not on the command line.
  EXPECT_EQ(worker.record()->environment.at("ZEDODAVIVIR_GPU_RUNTIME_DIR"), (data_dir() / "gpu" / "runtime").string());
}

TEST_F(RunWorkerJson, PassesTheBundledFfmpeg) {
  // Any executable will do here, because what counts is the path that is passed on. The expected
  // value points into the resources folder, where the tool is installed, and not at the source of
  // the copy.
  install_tool("ffmpeg", testing::fake_worker_path());
  arm();
  (void)run_worker_json(app, contract::WorkerRequest("--gpu-tools"), search);
  EXPECT_EQ(worker_args(), (Strings{"--gpu-tools", "--diagnostics-path", data_dir().string(), "--ffmpeg",
                                    (app.resources / "bin" / "ffmpeg").string()}));
}

TEST_F(RunWorkerJson, Failures) {
  // The output is valid JSON, yet the exit code decides: with 1 the run fails and the document is
  // dropped.
  worker.scenario().stdout_json(Json{{"ignored", true}}).exit_with(1);
  arm();
  auto silent = run_worker_json(app, contract::WorkerRequest("--diagnostics"), search);
  ASSERT_FALSE(silent.has_value());
  EXPECT_EQ(silent.error(), "");  // exit code 1 with an empty error stream

  // Starts from a blank scenario, so that the output and exit code set above do not carry over.
  worker.scenario() = {};
  worker.scenario().stderr_line("  GPU probe crashed  ").exit_with(2);
  arm();
  // The error stream becomes the message, with the spaces around it trimmed.
  EXPECT_EQ(run_worker_json(app, contract::WorkerRequest("--diagnostics"), search).error(), "GPU probe crashed");

  remove_worker();
  EXPECT_EQ(run_worker_json(app, contract::WorkerRequest("--diagnostics"), search).error(),
            "Internal worker is missing.");

  // A worker file that cannot be executed.
  install_tool("worker", home.dir().write_file("not-executable", "#!/bin/sh\n"));
  // The file is there this time, so the failure comes from starting it and must read differently
  // from the missing worker above.
  auto unstartable = run_worker_json(app, contract::WorkerRequest("--diagnostics"), search);
  ASSERT_FALSE(unstartable.has_value());
  EXPECT_TRUE(unstartable.error().starts_with("Unable to read worker status: ")) << unstartable.error();
  // The system's error number is expected in the text, but its value is left open.
  EXPECT_NE(unstartable.error().find("(os error "), std::string::npos) << unstartable.error();
}

class ResolvePlaylist : public OneShotTest {};

TEST_F(ResolvePlaylist, WholeOutputIsTheDocument) {
  // The output is parsed as a whole, so the leading spaces and the blank last line are just JSON
  // whitespace.
  worker.scenario().stdout_line("  {\"entries\": [\"a\", \"b\"]}").stdout_line("");
  arm();
  auto result = resolve_playlist(app, "https://example.com/playlist?list=1", search);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(*result, (Json{{"entries", {"a", "b"}}}));
  // Nothing but the mode and the address: no diagnostics path, no ffmpeg, no GPU folder.
  EXPECT_EQ(worker_args(), (Strings{"--resolve-playlist", "https://example.com/playlist?list=1"}));
}

// A non-zero exit yields the worker's trimmed error text, or a general message when it said
// nothing. A zero exit with unusable output yields the message about invalid data. Unlike
// run_worker_json, a log line in front of the document is already a failure here, since nothing is
// skipped. The byte \xff never occurs in valid UTF-8, so the text holding it is refused rather
// than repaired.
TEST_F(ResolvePlaylist, Failures) {
  const struct {
    const char* name;
    Script script;
    std::string expected;
  } cases[] = {
      {"exit 1, silent", [](auto& s) { s.exit_with(1); }, "Unable to read playlist."},
      {"exit 3 with a message", [](auto& s) { s.stderr_line("\nprivate playlist\n").exit_with(3); },
       "private playlist"},
      {"a log line before the document", [](auto& s) { s.stdout_line("log").stdout_json(Json::object()); },
       "Playlist worker returned invalid data."},
      {"invalid UTF-8 inside a string", [](auto& s) { s.stdout_bytes("{\"t\":\"\xff\"}\n"); },
       "Playlist worker returned invalid data."},
      {"cut off without a final line", [](auto& s) { s.stdout_bytes("{\"entries\":["); },
       "Playlist worker returned invalid data."},
      {"no output at all", [](auto&) {}, "Playlist worker returned invalid data."},
  };
  for (const auto& c : cases) {
    arm_script(c.script);
    auto result = resolve_playlist(app, "https://example.com/list", search);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error(), c.expected) << c.name;
  }
}

// A worker that never ends no longer holds the synchronous commands for ever: the run ends at its
// mode's limit, and the worker goes with its job, background child included. (A shell worker, so
// that its start is quick even on a busy machine.)
TEST_F(ResolvePlaylist, AWorkerThatNeverEndsIsKilledAtTheTimeLimit) {
  const fs::path folder = home.dir().path();
  // In the script $$ is the shell's own process id and $! that of the background sleep. The final
  // wait keeps the shell alive as long as its child, so neither would end by itself within the
  // test.
  const fs::path script = home.dir().write_file(
      "hanging-worker", "#!/bin/sh\necho $$ > '" + (folder / "worker.pid").string() + "'\nsleep 3600 &\necho $! > '" +
                            (folder / "child.pid").string() + "'\nwait\n");
  // Without the execute permission the worker would fail to start and the time limit would never
  // be reached.
  fs::permissions(script, fs::perms::owner_all);
  install_tool("worker", script);
  // Replaces this mode's usual limit of 2 minutes. The message further down reports the 1000 ms as
  // "1 second".
  OneShotLimitOverride limit(std::chrono::milliseconds(1000));
  const auto started = std::chrono::steady_clock::now();
  auto result = resolve_playlist(app, "https://example.com/list", search);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Unable to read playlist: timed out after 1 second");
  // Far below the 3600 seconds of the sleep, so passing means that the run was cut short; scaled()
  // leaves room on a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - started, tarvoni::testing::scaled(std::chrono::seconds(10)));
  for (const char* name : {"worker.pid", "child.pid"}) {
    // Stays 0 if the file is missing or unreadable, and the assertion then stops the test before a
    // meaningless process id is looked up.
    int pid = 0;
    std::ifstream(folder / name) >> pid;
    ASSERT_GT(pid, 0) << name;
    // Both processes must go: killing the shell alone would leave its background sleep running.
    EXPECT_TRUE(testing::eventually([&] { return !testing::process_is_alive(pid); })) << name;
  }
}

// Each mode has its own limit; one not named gets the general one.
TEST(OneShotLimits, PerMode) {
  using std::chrono::minutes;
  EXPECT_EQ(oneshot_time_limit("--resolve-playlist"), minutes(2));
  EXPECT_EQ(oneshot_time_limit("--detect-local-channel"), minutes(1));
  EXPECT_EQ(oneshot_time_limit("--gpu-benchmark"), minutes(10));
  EXPECT_EQ(oneshot_time_limit("--smart-layout-preview"), minutes(20));
  EXPECT_EQ(oneshot_time_limit("--something-new"), minutes(5));
  // Here the whole command line is given and the mode stands last, after the source. Getting 2
  // minutes instead of the general 5 shows that the mode is found wherever it stands.
  EXPECT_EQ(oneshot_time_limit_of({"worker", "--url", "https://x", "--probe-source-quality"}), minutes(2));
}

TEST_F(ResolvePlaylist, RefusesOtherSchemesWithoutStartingAnything) {
  // Sets up the worker first, so that a run would leave a record; the missing record at the end
  // then proves that the refusal came before any start.
  arm();
  for (const char* url : {"ftp://example.com/list", "example.com/list", "file:///tmp/list", ""}) {
    EXPECT_EQ(resolve_playlist(app, url, search).error(), "Invalid or unsupported playlist URL.") << url;
  }
  EXPECT_FALSE(worker_ran());
}

class SourceQualityProbe : public OneShotTest {};

TEST_F(SourceQualityProbe, CommandLines) {
  // The upper-case extension is deliberate: the kind of file is recognised regardless of case.
  const fs::path video = make_video("media/Clip.MP4");
  worker.scenario().stdout_json(Json{{"height", 1080}, {"is_live", false}});
  arm();
  // Written through a detour; the worker receives the canonical path.
  auto local = probe_source_quality(app, (home.dir().path() / "media" / ".." / "media" / "Clip.MP4").string(), "local",
                                    false, search);
  ASSERT_TRUE(local.has_value()) << local.error();
  EXPECT_EQ((*local)["height"], 1080);
  // Without a bundled ffprobe the bare name is passed, to be found by the worker. This differs
  // from --ffmpeg in run_worker_json, which is left out in that case.
  EXPECT_EQ(worker_args(),
            (Strings{"--probe-source-quality", "--input-path", fs::canonical(video).string(), "--ffprobe", "ffprobe"}));

  // The session is asked for, but the dedicated profile has no cookie store: no profile flag.
  install_tool("ffprobe", testing::fake_worker_path());
  ASSERT_TRUE(probe_source_quality(app, "https://youtu.be/x", "url", true, search).has_value());
  EXPECT_EQ(worker_args(), (Strings{"--probe-source-quality", "--url", "https://youtu.be/x", "--ffprobe",
                                    (app.resources / "bin" / "ffprobe").string()}));

  // With the cookie store present, the profile folder follows.
  const fs::path profile = *app::youtube_browser_profile_dir();
  // The content does not matter to this test; the file at this place inside the profile is what
  // makes the profile count as having a session.
  home.dir().write_file(fs::relative(profile / "Default" / "Network" / "Cookies", home.dir().path()), "db");
  ASSERT_TRUE(probe_source_quality(app, "https://youtu.be/x", "url", true, search).has_value());
  EXPECT_EQ(worker_args(),
            (Strings{"--probe-source-quality", "--url", "https://youtu.be/x", "--ffprobe",
                     (app.resources / "bin" / "ffprobe").string(), "--youtube-session-profile", profile.string()}));
  ASSERT_TRUE(probe_source_quality(app, "https://youtu.be/x", "url", false, search).has_value());
  // The cookie store is still there but the session was not asked for. Five arguments are the
  // mode, --url, the address, --ffprobe and its path, so no profile was added.
  EXPECT_EQ(worker_args().size(), 5u);
}

TEST_F(SourceQualityProbe, RefusedSourcesStartNothing) {
  home.dir().write_file("notes.txt", "x");
  // Writing a file inside it makes dir.mp4 a folder, which has a video's extension but is no video
  // file.
  make_video("dir.mp4/inner.mp4");
  arm();
  // The mode must match exactly, so "URL" is refused. It also decides how the source is read: a
  // web address in local mode is taken as a path and reported as unavailable. A path that exists
  // but is a folder or another kind of file gets the message about unsupported files instead.
  const struct {
    std::string source, mode, expected;
  } cases[] = {
      {"https://example.com/v", "URL", "Source kualitas tidak valid."},
      {"ftp://example.com/v", "url", "Source kualitas tidak valid."},
      {"https://example.com/v", "stream", "Source kualitas tidak valid."},
      {(home.dir().path() / "missing.mp4").string(), "local", "Local video file is unavailable."},
      {(home.dir().path() / "notes.txt").string(), "local", "Unsupported local video file."},
      {(home.dir().path() / "dir.mp4").string(), "local", "Unsupported local video file."},
      {"https://example.com/v.mp4", "local", "Local video file is unavailable."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(probe_source_quality(app, c.source, c.mode, false, search).error(), c.expected)
        << c.source << " " << c.mode;
  // Checked once after the loop: a run started by any of the rows would have left its record
  // behind.
  EXPECT_FALSE(worker_ran());
}

TEST_F(SourceQualityProbe, RunFailures) {
  // An error stream of nothing but whitespace counts as silent, so the general message is used.
  worker.scenario().stderr_line(" \t ").exit_with(1);
  arm();
  EXPECT_EQ(probe_source_quality(app, "https://e.com/v", "url", false, search).error(),
            "Resolusi source tidak dapat dibaca.");
  worker.scenario() = {};
  // The invalid byte becomes the replacement character U+FFFD and the line ending is trimmed; a
  // message that is not clean UTF-8 is still shown instead of being lost.
  worker.scenario().stderr_bytes("bad \xff tail\r\n").exit_with(1);
  arm();
  EXPECT_EQ(probe_source_quality(app, "https://e.com/v", "url", false, search).error(), "bad \ufffd tail");
  worker.scenario() = {};
  // The worker ends normally but prints no JSON. The message then quotes its last output, which
  // gives the user something to go on.
  worker.scenario().stdout_line("probing...");
  arm();
  EXPECT_EQ(probe_source_quality(app, "https://e.com/v", "url", false, search).error(),
            "Worker mengembalikan data tidak valid. Output terakhir: probing...");
  remove_worker();
  EXPECT_EQ(probe_source_quality(app, "https://e.com/v", "url", false, search).error(), "Internal worker is missing.");
}

class ChannelProbes : public OneShotTest {};

TEST_F(ChannelProbes, CommandLinesAndMessages) {
  // One scenario serves both probes below. The line before the JSON must be skipped, as in
  // run_worker_json.
  worker.scenario().stdout_line("resolving").stdout_json(Json{{"name", "Chan"}, {"url", "https://c"}});
  arm();
  auto channel = probe_channel_from_url(app, "https://youtu.be/abc", search);
  ASSERT_TRUE(channel.has_value()) << channel.error();
  EXPECT_EQ((*channel)["name"], "Chan");
  EXPECT_EQ(worker_args(), (Strings{"--channel-from-url", "https://youtu.be/abc"}));

  const fs::path video = make_video("v/Match.WebM");
  ASSERT_TRUE(detect_local_source_channel(app, video.string(), search).has_value());
  // Like the quality probe, this passes the canonical path and the bare ffprobe name when no tool
  // is bundled. The address probe above gets no ffprobe flag at all.
  EXPECT_EQ(worker_args(), (Strings{"--detect-local-channel", fs::canonical(video).string(), "--ffprobe", "ffprobe"}));

  worker.scenario() = {};
  worker.scenario().stderr_line("   ").exit_with(1);
  arm();
  // The same silent failure gives each probe its own general message, so the two must not be
  // merged.
  EXPECT_EQ(probe_channel_from_url(app, "https://youtu.be/abc", search).error(),
            "Channel tidak dapat dibaca dari URL ini.");
  EXPECT_EQ(detect_local_source_channel(app, video.string(), search).error(), "Deteksi channel sumber gagal.");
  worker.scenario() = {};
  worker.scenario().stderr_bytes("no channel metadata\r\n").exit_with(1);
  arm();
  EXPECT_EQ(detect_local_source_channel(app, video.string(), search).error(), "no channel metadata");

  // The worker is still set to fail with its own text, so getting these messages instead shows
  // that the path is checked before the worker's answer counts.
  EXPECT_EQ(detect_local_source_channel(app, (home.dir().path() / "gone.mp4").string(), search).error(),
            "File lokal tidak ditemukan.");
  EXPECT_EQ(detect_local_source_channel(app, home.dir().write_file("a.mp3", "x").string(), search).error(),
            "File video tidak didukung.");
}

class LocalThumbnail : public OneShotTest {};

TEST_F(LocalThumbnail, ExtractsIntoTheCacheUnderTheRenderLock) {
  const fs::path video = make_video("Videos/Match.mkv");
  // Preparing starts no worker: it checks the video, works out where the thumbnail belongs and
  // tells whether it is already there. The caller runs the extraction with this request if it is
  // not.
  auto request = prepare_local_thumbnail(video.string());
  ASSERT_TRUE(request.has_value()) << request.error();
  EXPECT_FALSE(request->exists);
  EXPECT_EQ(request->destination.parent_path(), data_dir() / "cache" / "thumbnails");
  // The name is derived from the canonical path, so different spellings of one path lead to the
  // same cached file.
  EXPECT_EQ(request->destination.filename(), thumbnail_file_name(fs::canonical(video)));

  // Deliberately not the destination that was asked for, to show which of the two paths is
  // returned.
  worker.scenario().stdout_json(Json{{"thumbnail_path", "/somewhere/else.jpg"}});
  arm();
  ProcessingState processing;
  auto answer = extract_local_thumbnail(app, processing, *request, search);
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(*answer, Json("/somewhere/else.jpg"));  // the path the worker reports
  EXPECT_EQ(worker_args(), (Strings{"--local-thumbnail", fs::canonical(video).string(), "--thumbnail-dest",
                                    request->destination.string()}));
  // Taking the lock here would fail or hang if the extraction had kept it.
  EXPECT_TRUE(processing.render_lock->lock().has_value());  // given back

  // Once the file exists, it answers without any run.
  home.dir().write_file(fs::relative(request->destination, home.dir().path()), "jpg");
  EXPECT_TRUE(prepare_local_thumbnail(video.string())->exists);
}

TEST_F(LocalThumbnail, Outcomes) {
  const fs::path video = make_video("clip.mp4");
  // One request serves all rows, since none of the scripts creates the file at its destination.
  const auto request = *prepare_local_thumbnail(video.string());
  ProcessingState processing;
  const struct {
    const char* name;
    Script script;
    // Tells two outcomes apart: a null success means that there is no thumbnail, a failure means
    // that the worker's answer could not be read. Exit code 3 belongs to the first kind, so its
    // error text is not passed on. A log line before the object is a failure here, as it is for
    // playlists.
    Result<Json> expected;
  } cases[] = {
      {"exit 3 answers null", [](auto& s) { s.stderr_line("ffmpeg failed").exit_with(3); }, Json(nullptr)},
      {"empty object answers null", [](auto& s) { s.stdout_json(Json::object()); }, Json(nullptr)},
      {"path that is no text",
       [](auto& s) {
         s.stdout_json(Json{{"thumbnail_path", 5}});
       },
       Json(nullptr)},
      {"log line before the object",
       [](auto& s) {
         s.stdout_line("log").stdout_json(Json{{"thumbnail_path", "x"}});
       },
       fail("Worker returned invalid data.")},
      {"invalid UTF-8", [](auto& s) { s.stdout_bytes("{\"thumbnail_path\":\"\xff\"}"); },
       fail("Worker returned invalid data.")},
  };
  for (const auto& c : cases) {
    arm_script(c.script);
    EXPECT_EQ(extract_local_thumbnail(app, processing, request, search), c.expected) << c.name;
  }

  // Comes after the table because the rows need a working lock. With a broken one the extraction
  // reports an error and does not answer null.
  processing.render_lock->mark_broken();
  EXPECT_EQ(extract_local_thumbnail(app, processing, request, search).error(), "Antrean render tidak tersedia.");
}

TEST_F(LocalThumbnail, RefusedPaths) {
  home.dir().make_dir("folder.mp4");
  // The last extension decides, so clip.mp4.part is refused although it contains ".mp4". A folder
  // named like a video exists and therefore gets the message about the format, not the one about a
  // missing file.
  const struct {
    std::string path, expected;
  } cases[] = {
      {"", "Berkas video tidak tersedia."},
      {(home.dir().path() / "missing.mp4").string(), "Berkas video tidak tersedia."},
      {(home.dir().path() / "folder.mp4").string(), "Format berkas tidak didukung."},
      {home.dir().write_file("clip.mp4.part", "x").string(), "Format berkas tidak didukung."},
  };
  for (const auto& c : cases) EXPECT_EQ(prepare_local_thumbnail(c.path).error(), c.expected) << c.path;
}

}  // namespace
}  // namespace tarvoni::processing::test
