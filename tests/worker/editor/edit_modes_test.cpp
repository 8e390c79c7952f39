// The editor's modes of the built worker against a generated video: the edit context and asset
// answers hold every member the Edit Workspace reads, in the types it expects; a re-render cuts
// the new range, keeps the earlier rendering as a version and restores it; review, translation
// and framing answer as the host and the interface read them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "core/base64.hpp"
#include "core/json.hpp"
#include "platform/process.hpp"
#include "support/fake_worker.hpp"
#include "support/recorded_output.hpp"
#include "support/slowness.hpp"
#include "support/temp_home.hpp"
#include "worker/editor/edit_modes.hpp"
#include "worker/worker_harness.hpp"

namespace tarvoni::testing {
namespace {

namespace fs = std::filesystem;

struct WorkerRun {
  int code = -1;
  Json answer;
  std::string err;
};

WorkerRun run_worker(std::vector<std::string> args,
                     std::vector<std::pair<std::string, std::optional<std::string>>> env = {}) {
  platform::ProcessOptions options;
  options.argv = {worker_program().string()};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.environment = std::move(env);
  auto run = platform::run_to_end(options);
  if (!run) {
    ADD_FAILURE() << run.error();
    return {};
  }
  WorkerRun result{run->status.code.value_or(-1), Json(), run->stderr_bytes};
  if (result.code == 0) {
    // The whole standard output is one JSON value, nothing else.
    auto value = parse_json_strict(run->stdout_bytes);
    EXPECT_TRUE(value) << run->stdout_bytes;
    if (value) result.answer = *value;
  }
  return result;
}

// Waits (at most a minute, scaled) until a progress file of the edit cache meets `wanted`; `seen`
// then holds it.
bool progress_shows(const fs::path& cache, Json& seen, const std::function<bool(const Json&)>& wanted) {
  return eventually(
      [&] {
        for (const auto& folder : fs::directory_iterator(cache)) {
          const auto text = read_text_file(folder.path() / "filmstrip-progress.json");
          if (!text) continue;
          auto value = parse_json_strict(*text);
          if (!value || !value->is_object() || !wanted(*value)) continue;
          seen = *value;
          return true;
        }
        return false;
      },
      scaled(std::chrono::seconds(60)));
}

const fs::path& edit_source() {
  static const fs::path video = generated_video(
      "edit-source.mp4", {"-f", "lavfi", "-i", "testsrc=size=640x360:rate=25:duration=12", "-f", "lavfi", "-i",
                          "sine=frequency=440:sample_rate=44100:duration=12", "-c:v", "libx264", "-preset", "ultrafast",
                          "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
  return video;
}

class EditModes : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = dir.make_dir("Judul");
    fs::copy_file(edit_source(), folder / "clip-01.mp4");
    Json clip{{"clip", 1},
              {"path", (folder / "clip-01.mp4").string()},
              {"start", 1.0},
              {"end", 4.0},
              {"duration", 3.0},
              {"auto_start", 1.0},
              {"auto_end", 4.0},
              {"peak", 2.0},
              {"width", 360},
              {"height", 640},
              {"output_ratio", "9:16"},
              {"review_status", "pending"},
              {"subtitle_cues", Json::array()}};
    Json clip2 = clip;
    clip2["clip"] = 2;
    clip2["path"] = (folder / "clip-02.mp4").string();
    metadata = folder / "metadata.json";
    write_text(metadata,
               Json{{"source_cache", edit_source().string()},
                    {"source_metadata", {{"duration", 12.0}, {"width", 640}, {"height", 360}, {"frame_rate", 25}}},
                    {"clips", {clip, clip2}}}
                   .dump());
  }
  Json stored_clip(int index) { return Json::parse(read_text(metadata))["clips"][index - 1]; }

  TempDir dir;
  fs::path folder;
  fs::path metadata;
};

// What the editor's data loading reads, and the JSON type it expects of each member.
enum class Kind { Text, Number, Bool, List, Object, TextOrNull, ListOrNull, ObjectOrNull, Size };

bool has_kind(const Json& value, Kind kind) {
  switch (kind) {
    case Kind::Text:
      return value.is_string();
    case Kind::Number:
      return value.is_number();
    case Kind::Bool:
      return value.is_boolean();
    case Kind::List:
      return value.is_array();
    case Kind::Object:
      return value.is_object();
    case Kind::TextOrNull:
      return value.is_string() || value.is_null();
    case Kind::ListOrNull:
      return value.is_array() || value.is_null();
    case Kind::ObjectOrNull:
      return value.is_object() || value.is_null();
    case Kind::Size:
      return value.is_array() && value.size() == 2 && value[0].is_number() && value[1].is_number();
  }
  return false;
}

const std::vector<std::pair<std::string, Kind>> kContextMembers = {
    {"edit_cache_id", Kind::Text},
    {"source_path", Kind::Text},
    {"source_available", Kind::Bool},
    {"source_duration", Kind::Number},
    {"source_fps", Kind::Number},
    {"start", Kind::Number},
    {"end", Kind::Number},
    {"peak", Kind::Number},
    {"auto_start", Kind::Number},
    {"auto_end", Kind::Number},
    {"min_duration", Kind::Number},
    {"max_duration", Kind::Number},
    {"output_size", Kind::Size},
    {"crop_zoom", Kind::Number},
    {"crop_pan_x", Kind::Number},
    {"crop_pan_y", Kind::Number},
    {"crop_keyframes", Kind::List},
    {"automation_corrections", Kind::List},
    {"subtitles_enabled", Kind::Bool},
    {"subtitle_cues", Kind::List},
    {"subtitle_cues_customized", Kind::Bool},
    {"subtitle_source_language", Kind::Text},
    {"subtitle_display_mode", Kind::Text},
    {"subtitle_target_language", Kind::Text},
    {"subtitle_override", Kind::Text},
    {"analysis_samples", Kind::List},
    {"analysis_layout", Kind::ObjectOrNull},
    {"layout_map", Kind::ObjectOrNull},
    {"background_music", Kind::ObjectOrNull},
    {"overlays", Kind::List},
    {"intro", Kind::ObjectOrNull},
};
const std::vector<std::pair<std::string, Kind>> kAssetMembers = {
    {"keyframes", Kind::List},
    {"keyframes_error", Kind::TextOrNull},
    {"keyframes_window", Kind::ListOrNull},
    {"filmstrip_path", Kind::TextOrNull},
    {"filmstrip_frames", Kind::List},
    {"filmstrip_error", Kind::TextOrNull},
    {"playback_path", Kind::TextOrNull},
    {"waveform_path", Kind::TextOrNull},
    {"waveform_available", Kind::Bool},
    {"waveform_error", Kind::TextOrNull},
    {"waveform_peaks", Kind::Text},
    {"waveform_peaks_rate", Kind::Number},
};

void expect_members(const Json& answer, const std::vector<std::pair<std::string, Kind>>& members,
                    const std::string& what) {
  for (const auto& [name, kind] : members) {
    ASSERT_TRUE(answer.contains(name)) << what << " lacks " << name;
    EXPECT_TRUE(has_kind(answer[name], kind)) << what << ": " << name << " = " << answer[name].dump();
  }
}

TEST_F(EditModes, ContextAndAssetAnswersHoldWhatTheEditorReads) {
  const fs::path cache = dir.make_dir("cache");
  const WorkerRun context = run_worker({"--clip-edit-context", metadata.string(), "--clip-index", "1",
                                        "--edit-cache-root", cache.string(), "--skip-edit-assets"});
  ASSERT_EQ(context.code, 0) << context.err;
  expect_members(context.answer, kContextMembers, "clip context");
  expect_members(context.answer, kAssetMembers, "clip context");
  EXPECT_EQ(context.answer["edit_cache_id"].get<std::string>().size(), 24u);
  EXPECT_TRUE(context.answer["source_available"].get<bool>());
  EXPECT_EQ(context.answer["output_size"], (Json{360, 640}));
  // The interface's page walk opens the Edit Workspace with these two answers.
  expect_recorded_shape(context.answer, "clip_edit_context");

  const WorkerRun assets =
      run_worker({"--clip-edit-context", metadata.string(), "--clip-index", "1", "--edit-cache-root", cache.string(),
                  "--ffprobe", "ffprobe", "--ffmpeg", "ffmpeg"});
  ASSERT_EQ(assets.code, 0) << assets.err;
  expect_members(assets.answer, kAssetMembers, "clip assets");
  expect_recorded_shape(assets.answer, "clip_edit_assets");
  EXPECT_TRUE(assets.answer["waveform_available"].get<bool>());
  EXPECT_FALSE(assets.answer["waveform_peaks"].get<std::string>().empty());
  EXPECT_FALSE(assets.answer["keyframes"].empty());
  const Json frames = assets.answer["filmstrip_frames"];
  ASSERT_FALSE(frames.empty());
  for (const auto& frame : frames) EXPECT_TRUE(frame.is_string() && fs::exists(frame.get<std::string>())) << frame;
  // One picture per tile, each a whole JPEG (the run's output is cut into pictures by their markers).
  EXPECT_EQ(frames.size(), 12u);
  EXPECT_TRUE(assets.answer["filmstrip_error"].is_null()) << assets.answer["filmstrip_error"];
  for (const auto& frame : frames) {
    const std::string bytes = read_text(frame.get<std::string>());
    ASSERT_GT(bytes.size(), 4u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\xFF\xD9");
  }
  EXPECT_NE(read_text(frames[0].get<std::string>()), read_text(frames[11].get<std::string>()));
  ASSERT_TRUE(assets.answer["waveform_path"].is_string());
  EXPECT_EQ(read_text(assets.answer["waveform_path"].get<std::string>()).substr(1, 3), "PNG");
  for (const auto& time : assets.answer["keyframes"]) {
    EXPECT_GE(time.get<double>(), assets.answer["keyframes_window"][0].get<double>());
    EXPECT_LE(time.get<double>(), assets.answer["keyframes_window"][1].get<double>());
  }
  const fs::path progress = cache / context.answer["edit_cache_id"].get<std::string>() / "filmstrip-progress.json";
  const Json written = Json::parse(read_text(progress));
  EXPECT_EQ(written["complete"], true);
  EXPECT_EQ(written["frames"], frames);
  // The progress file ends with every piece the answer has, as the editor merges them.
  EXPECT_EQ(written["keyframes"], assets.answer["keyframes"]);
  EXPECT_EQ(written["keyframes_window"], assets.answer["keyframes_window"]);
  EXPECT_EQ(written["waveform_peaks"], assets.answer["waveform_peaks"]);
  EXPECT_EQ(written["waveform_peaks_rate"], assets.answer["waveform_peaks_rate"]);
  expect_recorded_shape(written, "edit_asset_progress");

  const WorkerRun source =
      run_worker({"--source-edit-context", edit_source().string(), "--output-size", "720x1280", "--edit-cache-root",
                  cache.string(), "--ffprobe", "ffprobe", "--ffmpeg", "ffmpeg", "--skip-edit-assets"});
  ASSERT_EQ(source.code, 0) << source.err;
  expect_members(source.answer, kContextMembers, "source context");
  EXPECT_EQ(source.answer["output_size"], (Json{720, 1280}));
  EXPECT_NEAR(source.answer["source_duration"].get<double>(), 12, 0.2);
}

// The editor shows its timeline from the progress file while the worker still runs: the tiles and
// the key frames are there before the sound is decoded. The ffmpeg given holds the sound's decode
// until the test has seen them.
TEST_F(EditModes, TilesAndKeyFramesReachTheProgressFileBeforeTheSoundIsDecoded) {
  const fs::path cache = dir.make_dir("cache");
  const fs::path release = dir.path() / "release-sound";
  const fs::path held_ffmpeg = dir.write_file("held-ffmpeg",
                                              "#!/bin/sh\n"
                                              "case \" $* \" in *\" -vn \"*) i=0; while [ ! -e '" +
                                                  release.string() +
                                                  "' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done ;; esac\n"
                                                  "exec ffmpeg \"$@\"\n");
  fs::permissions(held_ffmpeg, fs::perms::owner_all);
  WorkerRun assets;
  std::jthread run([&] {
    assets =
        run_worker({"--source-edit-context", edit_source().string(), "--output-size", "720x1280", "--edit-cache-root",
                    cache.string(), "--ffprobe", "ffprobe", "--ffmpeg", held_ffmpeg.string()});
  });
  Json seen;
  const bool timeline_ready = progress_shows(cache, seen, [](const Json& value) {
    return value["complete"].is_boolean() && value["complete"].get<bool>() && value.contains("keyframes");
  });
  write_text(release, "");
  run.join();
  ASSERT_TRUE(timeline_ready) << "the tiles and key frames waited for the sound";
  EXPECT_FALSE(seen.contains("waveform_peaks")) << "the sound was decoded while held";
  ASSERT_EQ(seen["frames"].size(), 12u);
  for (const auto& frame : seen["frames"]) EXPECT_TRUE(frame.is_string()) << seen.dump();
  EXPECT_FALSE(seen["keyframes"].empty());
  ASSERT_EQ(assets.code, 0) << assets.err;
  EXPECT_TRUE(assets.answer["waveform_available"].get<bool>());
  EXPECT_EQ(assets.answer["keyframes"], seen["keyframes"]);
  // Twelve seconds at 20 peaks a second, from the one decode.
  EXPECT_NEAR(static_cast<double>(base64_decode(assets.answer["waveform_peaks"].get<std::string>())->size()), 240, 2);
}

// The filmstrip of a whole source needs only its length, which an MP4's header states: the first
// tile comes before ffprobe has answered. The ffprobe given holds the probe until the test has seen
// a tile (at most a minute) and marks when it has answered.
TEST_F(EditModes, ASourcesFirstTileComesBeforeItsProbeHasAnswered) {
  const fs::path cache = dir.make_dir("cache");
  const fs::path release = dir.path() / "release-probe";
  const fs::path answered = dir.path() / "probe-answered";
  const fs::path ffprobe = dir.write_file("held-ffprobe",
                                          "#!/bin/sh\n"
                                          "case \" $* \" in *\" -show_format \"*) i=0; while [ ! -e '" +
                                              release.string() +
                                              "' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done ;; esac\n"
                                              "ffprobe \"$@\"; status=$?\n"
                                              "case \" $* \" in *\" -show_format \"*) : > '" +
                                              answered.string() + "' ;; esac\nexit $status\n");
  fs::permissions(ffprobe, fs::perms::owner_all);
  WorkerRun assets;
  std::jthread run([&] {
    assets = run_worker({"--source-edit-context", edit_source().string(), "--output-size", "720x1280",
                         "--edit-cache-root", cache.string(), "--ffprobe", ffprobe.string(), "--ffmpeg", "ffmpeg"});
  });
  Json seen;
  bool probe_answered = true;
  const bool tile_shown = progress_shows(cache, seen, [&](const Json& value) {
    if (!value["frames"].is_array() || value["frames"].empty() || !value["frames"][0].is_string()) return false;
    probe_answered = fs::exists(answered);
    return true;
  });
  write_text(release, "");
  run.join();
  ASSERT_TRUE(tile_shown);
  EXPECT_FALSE(probe_answered) << "the first tile waited for the probe";
  ASSERT_EQ(assets.code, 0) << assets.err;
  EXPECT_NEAR(assets.answer["source_duration"].get<double>(), 12, 0.2);
  ASSERT_EQ(assets.answer["filmstrip_frames"].size(), 12u);
  for (const auto& frame : assets.answer["filmstrip_frames"]) EXPECT_TRUE(frame.is_string());
  EXPECT_EQ(assets.answer["keyframes_window"], (Json{0.0, assets.answer["source_duration"]}));
  EXPECT_TRUE(assets.answer["waveform_available"].get<bool>());
}

// An AVI recording cut short: mpeg4 with B-frames and MP3 sound, its index dropped (seeks in it
// then land on the key frame before the time asked for). Made once.
const fs::path& avi_without_index() {
  static const fs::path video = [] {
    const fs::path made = generated_video(
        "edit-source.avi", {"-f",   "lavfi",      "-i",        "testsrc=size=320x240:rate=25:duration=8",
                            "-f",   "lavfi",      "-i",        "sine=frequency=440:sample_rate=44100:duration=8",
                            "-c:v", "mpeg4",      "-bf",       "2",
                            "-g",   "50",         "-q:v",      "5",
                            "-c:a", "libmp3lame", "-shortest", "-f",
                            "avi"});
    const fs::path cut = made.parent_path() / "edit-source-without-index.avi";
    std::string data = read_text(made);
    const auto index = data.rfind("idx1");
    EXPECT_NE(index, std::string::npos) << made;
    data.resize(index);
    const auto riff_size = static_cast<std::uint32_t>(data.size() - 8);
    for (int i = 0; i < 4; ++i) data[4 + i] = static_cast<char>((riff_size >> (8 * i)) & 0xFF);
    write_text(cut, data);
    return cut;
  }();
  return video;
}

// One tool's standard output, or a failure of the test.
std::string tool_output(const std::vector<std::string>& argv) {
  platform::ProcessOptions options;
  options.argv = argv;
  auto run = platform::run_to_end(options);
  if (!run || !run->status.success()) {
    ADD_FAILURE() << argv[0] << " failed: " << (run ? run->stderr_bytes : run.error().message());
    return {};
  }
  return run->stdout_bytes;
}

// The container's names, start and length as ffprobe reads them.
Json format_of(const fs::path& file) {
  auto value = parse_json_strict(tool_output({"ffprobe", "-v", "error", "-print_format", "json", "-show_entries",
                                              "format=format_name,start_time,duration", file.string()}));
  return value ? (*value)["format"] : Json();
}

// The picture shown at `time` (grey, small), as the media engine's seek to that time shows it.
std::string picture_at(const fs::path& file, double time) {
  return tool_output({"ffmpeg", "-v", "error", "-nostdin", "-ss", std::to_string(time), "-i", file.string(), "-map",
                      "0:v:0", "-frames:v", "1", "-vf", "scale=80:60", "-pix_fmt", "gray", "-f", "rawvideo", "pipe:1"});
}

// The editor plays an AVI source from an MP4 copy beside its timeline assets, decided by the
// probed container: the copy comes before the sound is decoded (the ffmpeg given holds that decode
// until the test has seen the copy in the progress file), its times are the source's (start,
// length, and the picture at a few times), and the answer names it. An MP4 source, or a copy that
// fails, gets none, and the other assets are made as before.
TEST_F(EditModes, AnAviSourceIsPlayedFromAnMp4CopyWithTheSameTimes) {
  const fs::path release = dir.path() / "release-sound";
  const fs::path held_ffmpeg = dir.write_file("held-ffmpeg",
                                              "#!/bin/sh\n"
                                              "case \" $* \" in *\" -vn \"*) i=0; while [ ! -e '" +
                                                  release.string() +
                                                  "' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done ;; esac\n"
                                                  "exec ffmpeg \"$@\"\n");
  const fs::path failing_copy = dir.write_file("failing-copy-ffmpeg",
                                               "#!/bin/sh\n"
                                               "case \" $* \" in *\" +faststart \"*) exit 1 ;; esac\n"
                                               "exec ffmpeg \"$@\"\n");
  for (const auto& tool : {held_ffmpeg, failing_copy}) fs::permissions(tool, fs::perms::owner_all);
  struct Case {
    std::string what;
    fs::path source;
    fs::path ffmpeg;
    bool copied;
  };
  const std::vector<Case> cases = {{"an AVI without its index", avi_without_index(), held_ffmpeg, true},
                                   {"an MP4", edit_source(), "ffmpeg", false},
                                   {"an AVI whose copy fails", avi_without_index(), failing_copy, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path cache = dir.make_dir("cache-" + std::to_string(&c - cases.data()));
    fs::remove(release);
    WorkerRun assets;
    std::jthread run([&] {
      assets = run_worker({"--source-edit-context", c.source.string(), "--output-size", "720x1280", "--edit-cache-root",
                           cache.string(), "--ffprobe", "ffprobe", "--ffmpeg", c.ffmpeg.string()});
    });
    Json seen;
    const bool copy_first =
        c.copied && progress_shows(cache, seen, [](const Json& value) { return value.contains("playback_path"); });
    write_text(release, "");
    run.join();
    ASSERT_EQ(assets.code, 0) << assets.err;
    expect_members(assets.answer, kAssetMembers, c.what);
    EXPECT_EQ(assets.answer["filmstrip_frames"].size(), 12u);
    EXPECT_TRUE(assets.answer["waveform_available"].get<bool>());
    if (!c.copied) {
      EXPECT_TRUE(assets.answer["playback_path"].is_null()) << assets.answer["playback_path"];
      continue;
    }
    ASSERT_TRUE(copy_first) << "the copy waited for the sound";
    EXPECT_FALSE(seen.contains("waveform_peaks")) << "the sound was decoded while held";
    ASSERT_TRUE(assets.answer["playback_path"].is_string());
    const fs::path copy = assets.answer["playback_path"].get<std::string>();
    EXPECT_EQ(seen["playback_path"], assets.answer["playback_path"]);
    EXPECT_EQ(copy, cache / assets.answer["edit_cache_id"].get<std::string>() / "playback.mp4");
    const Json source_format = format_of(c.source);
    const Json copy_format = format_of(copy);
    EXPECT_EQ(source_format["format_name"], "avi");
    EXPECT_NE(copy_format.value("format_name", "").find("mp4"), std::string::npos) << copy_format;
    EXPECT_NEAR(std::stod(copy_format.value("start_time", "-1")), std::stod(source_format.value("start_time", "9")),
                0.01);
    EXPECT_NEAR(std::stod(copy_format.value("duration", "0")), std::stod(source_format.value("duration", "9")), 0.1);
    for (const double time : {0.5, 3.3, 7.1}) {
      const std::string picture = picture_at(copy, time);
      EXPECT_EQ(picture.size(), 80u * 60u) << time;
      EXPECT_TRUE(picture == picture_at(c.source, time)) << "the copy shows another picture at " << time << " s";
    }
    // The progress file as the editor last reads it, for the page's tests.
    const Json written = Json::parse(read_text(copy.parent_path() / "filmstrip-progress.json"));
    EXPECT_EQ(written["playback_path"], assets.answer["playback_path"]);
    expect_recorded_shape(written, "edit_asset_progress_playback");
  }
}

// A long source's timeline does not wait for its tiles: the key frames and the sound's stretches
// start after the first tile or, when none comes, after two seconds at the most (the tools given
// hold every tile until the test has seen both), and never more than six tools run at once. Its tiles, two minutes
// apart, come from one run over the key frames (every run costs ffmpeg's start and an opening of the source).
TEST_F(EditModes, KeyFramesAndSoundStartBesideTheTilesWithinABoundedNumberOfTools) {
  // 25 minutes of the edit source, looped without re-encoding: five stretches of sound.
  const fs::path long_source = dir.path() / "long-source.mp4";
  platform::ProcessOptions loop;
  loop.argv = {"ffmpeg", "-hide_banner",         "-v", "error", "-stream_loop",      "124",
               "-i",     edit_source().string(), "-c", "copy",  long_source.string()};
  auto looped = platform::run_to_end(loop);
  ASSERT_TRUE(looped && looped->status.success()) << (looped ? looped->stderr_bytes : looped.error());
  const fs::path cache = dir.make_dir("cache");
  const fs::path release = dir.path() / "release-tiles";
  const fs::path count = dir.path() / "running";
  const fs::path most = dir.path() / "most";
  // Counts the tools running (the most at once in `most`) and holds every tile run.
  const fs::path tool = dir.write_file(
      "tool",
      "#!/bin/sh\n"
      "count() { ( flock 9; n=$(( $(cat '" +
          count.string() + "' 2>/dev/null || echo 0) + $1 )); echo $n > '" + count.string() + "'; [ $n -gt $(cat '" +
          most.string() + "' 2>/dev/null || echo 0) ] && echo $n > '" + most.string() + "' ) 9>'" + count.string() +
          ".lock'; }\n"
          "program=$1; shift; count 1\n"
          "case \" $* \" in *\" -frames:v \"*) i=0; while [ ! -e '" +
          release.string() +
          "' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done ;; esac\n"
          "\"$program\" \"$@\"; status=$?; count -1; exit $status\n");
  const fs::path ffmpeg = dir.write_file("ffmpeg", "#!/bin/sh\nexec '" + tool.string() + "' ffmpeg \"$@\"\n");
  const fs::path ffprobe = dir.write_file("ffprobe", "#!/bin/sh\nexec '" + tool.string() + "' ffprobe \"$@\"\n");
  for (const auto& file : {tool, ffmpeg, ffprobe}) fs::permissions(file, fs::perms::owner_all);
  const fs::path tool_log = dir.path() / "tools.jsonl";
  WorkerRun assets;
  std::jthread run([&] {
    assets =
        run_worker({"--source-edit-context", long_source.string(), "--output-size", "720x1280", "--edit-cache-root",
                    cache.string(), "--ffprobe", ffprobe.string(), "--ffmpeg", ffmpeg.string()},
                   {{"TARVONI_TOOL_LOG", tool_log.string()}});
  });
  Json seen;
  const bool started_beside = progress_shows(
      cache, seen, [](const Json& value) { return value.contains("keyframes") && value.contains("waveform_peaks"); });
  write_text(release, "");
  run.join();
  ASSERT_TRUE(started_beside) << "the key frames and the sound waited for the tiles";
  for (const auto& frame : seen["frames"]) EXPECT_TRUE(frame.is_null()) << "a tile was made while held";
  ASSERT_EQ(assets.code, 0) << assets.err;
  ASSERT_EQ(assets.answer["filmstrip_frames"].size(), 12u);
  for (const auto& frame : assets.answer["filmstrip_frames"]) EXPECT_TRUE(frame.is_string());
  EXPECT_FALSE(assets.answer["keyframes"].empty());
  EXPECT_TRUE(assets.answer["waveform_available"].get<bool>());
  EXPECT_NEAR(static_cast<double>(base64_decode(assets.answer["waveform_peaks"].get<std::string>())->size()), 1500 * 20,
              100);
  const int at_once = std::stoi(read_text(most));
  EXPECT_GE(at_once, 3);
  EXPECT_LE(at_once, 6);
  std::istringstream runs(read_text(tool_log));
  int tile_runs = 0;
  for (std::string line; std::getline(runs, line);) tile_runs += line.find("\"-frames:v\"") != std::string::npos;
  EXPECT_EQ(tile_runs, 1) << read_text(tool_log);
  std::set<std::string> pictures;
  for (const auto& frame : assets.answer["filmstrip_frames"]) pictures.insert(read_text(frame.get<std::string>()));
  EXPECT_GT(pictures.size(), 1u) << "every tile the same picture";
}

// Every tool run costs the start of ffprobe or ffmpeg (most of a probe's half second of processor
// time on an hour's source), and the first filmstrip tile of a source waits for its probe: the
// source's context and assets probe it once.
TEST_F(EditModes, ASourceIsProbedOnceForItsContextAndAssets) {
  const fs::path cache = dir.make_dir("cache");
  const fs::path calls = dir.path() / "ffprobe-calls";
  const fs::path counting_ffprobe =
      dir.write_file("counting-ffprobe", "#!/bin/sh\necho \"$*\" >> '" + calls.string() + "'\nexec ffprobe \"$@\"\n");
  fs::permissions(counting_ffprobe, fs::perms::owner_all);
  const WorkerRun assets =
      run_worker({"--source-edit-context", edit_source().string(), "--output-size", "720x1280", "--edit-cache-root",
                  cache.string(), "--ffprobe", counting_ffprobe.string(), "--ffmpeg", "ffmpeg"});
  ASSERT_EQ(assets.code, 0) << assets.err;
  EXPECT_EQ(assets.answer["filmstrip_frames"].size(), 12u);
  EXPECT_TRUE(assets.answer["waveform_available"].get<bool>());
  std::istringstream lines(read_text(calls));
  int probes = 0;
  int keyframe_reads = 0;
  for (std::string line; std::getline(lines, line);)
    ++(line.find("packet=") != std::string::npos ? keyframe_reads : probes);
  EXPECT_EQ(probes, 1) << read_text(calls);
  EXPECT_EQ(keyframe_reads, 1) << read_text(calls);
}

// The key frames need no duration: their read starts beside the source's probe, not after it. The
// ffprobe given holds the probe until the key frames' read has started (at most ten seconds).
TEST_F(EditModes, ASourcesKeyFramesAreReadBesideItsProbe) {
  const fs::path cache = dir.make_dir("cache");
  const fs::path started = dir.path() / "keyframes-started";
  const fs::path seen = dir.path() / "probe-saw-keyframes";
  const fs::path ffprobe = dir.write_file("ffprobe",
                                          "#!/bin/sh\n"
                                          "case \" $* \" in\n"
                                          "  *packet=*) : > '" +
                                              started.string() +
                                              "' ;;\n"
                                              "  *-show_format*) i=0; while [ ! -e '" +
                                              started.string() +
                                              "' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n"
                                              "    [ -e '" +
                                              started.string() + "' ] && : > '" + seen.string() +
                                              "' ;;\n"
                                              "esac\n"
                                              "exec ffprobe \"$@\"\n");
  fs::permissions(ffprobe, fs::perms::owner_all);
  const WorkerRun assets =
      run_worker({"--source-edit-context", edit_source().string(), "--output-size", "720x1280", "--edit-cache-root",
                  cache.string(), "--ffprobe", ffprobe.string(), "--ffmpeg", "ffmpeg"});
  ASSERT_EQ(assets.code, 0) << assets.err;
  EXPECT_TRUE(fs::exists(seen)) << "the key frames were read only after the probe";
  EXPECT_FALSE(assets.answer["keyframes"].empty());
  EXPECT_EQ(assets.answer["keyframes_window"], (Json{0.0, assets.answer["source_duration"]}));
  EXPECT_EQ(assets.answer["filmstrip_frames"].size(), 12u);
  EXPECT_TRUE(assets.answer["waveform_available"].get<bool>());
}

// A long source's sound is decoded in stretches side by side and its key frames read beside the
// probe: joined, they are what one whole read gives. The sound (16-bit at 8 kHz, no resampling,
// so the two reads' samples are the same) grows louder through every 7 s, so a stretch placed,
// cut or joined wrong shows.
TEST_F(EditModes, ALongSourcesSoundStretchesAndKeyFramesEqualOneWholeRead) {
  const fs::path source =
      generated_video("edit-ramp-25min.mov", {"-f",        "lavfi",
                                              "-i",        "testsrc=size=96x54:rate=2:duration=1500",
                                              "-f",        "lavfi",
                                              "-i",        "sine=frequency=440:sample_rate=8000:duration=1500",
                                              "-filter:a", "volume='0.05+0.9*mod(t,7)/7':eval=frame",
                                              "-c:v",      "libx264",
                                              "-preset",   "ultrafast",
                                              "-g",        "20",
                                              "-pix_fmt",  "yuv420p",
                                              "-c:a",      "pcm_s16le",
                                              "-shortest"});
  const fs::path cache = dir.make_dir("cache");
  const WorkerRun assets =
      run_worker({"--source-edit-context", source.string(), "--output-size", "720x1280", "--edit-cache-root",
                  cache.string(), "--ffprobe", "ffprobe", "--ffmpeg", "ffmpeg"});
  ASSERT_EQ(assets.code, 0) << assets.err;

  platform::ProcessOptions sound;
  sound.argv = {"ffmpeg", "-hide_banner", "-nostdin", "-v", "error", "-i",    source.string(), "-vn", "-ac",
                "1",      "-ar",          "8000",     "-f", "s16le", "pipe:1"};
  auto decoded = platform::run_to_end(sound);
  ASSERT_TRUE(decoded && decoded->status.success()) << (decoded ? decoded->stderr_bytes : decoded.error());
  // One peak per 400 samples (1/20 s): the loudest, on 0..255.
  std::string whole;
  const std::string& samples = decoded->stdout_bytes;
  for (std::size_t at = 0; at + 800 <= samples.size(); at += 800) {
    int loudest = 0;
    for (std::size_t i = at; i < at + 800; i += 2) {
      const auto sample = static_cast<std::int16_t>(static_cast<std::uint8_t>(samples[i]) |
                                                    (static_cast<std::uint8_t>(samples[i + 1]) << 8));
      loudest = std::max(loudest, std::abs(static_cast<int>(sample)));
    }
    whole.push_back(static_cast<char>(std::min(255, loudest * 255 / 32767)));
  }
  ASSERT_EQ(whole.size(), 1500u * 20);
  const auto peaks = base64_decode(assets.answer["waveform_peaks"].get<std::string>());
  ASSERT_TRUE(peaks);
  ASSERT_EQ(peaks->size(), whole.size());
  std::size_t first_difference = 0;
  while (first_difference < whole.size() && (*peaks)[first_difference] == whole[first_difference]) ++first_difference;
  EXPECT_EQ(first_difference, whole.size())
      << "the peaks differ from the whole read's from " << first_difference / 20.0 << " s";

  platform::ProcessOptions packets;
  packets.argv = {
      "ffprobe", "-v",      "error",        "-select_streams", "v:0", "-show_entries", "packet=pts_time,flags",
      "-of",     "csv=p=0", source.string()};
  auto read = platform::run_to_end(packets);
  ASSERT_TRUE(read && read->status.success()) << (read ? read->stderr_bytes : read.error());
  Json keyframes = Json::array();
  std::istringstream lines(read->stdout_bytes);
  for (std::string line; std::getline(lines, line);)
    if (line.find(",K") != std::string::npos) keyframes.push_back(std::round(std::stod(line) * 1000) / 1000);
  EXPECT_EQ(keyframes.size(), 150u);
  EXPECT_EQ(assets.answer["keyframes"], keyframes);
}

TEST_F(EditModes, ReRenderKeepsThePreviousVersionAndRestoresIt) {
  const std::string cues = R"([{"id":"c1","start":2.5,"end":4,"text":"Halo semua"}])";
  const WorkerRun render =
      run_worker({"--adjust-timing", metadata.string(), "--clip-index", "1", "--start", "2", "--end", "6.5", "--ffmpeg",
                  "ffmpeg", "--subtitle-cues", cues, "--crop-zoom", "1.2", "--keep-previous", "--free-trim"},
                 {{"ZEDODAVIVIR_RENDER_TOKEN", "0123456789ab"}});
  ASSERT_EQ(render.code, 0) << render.err;
  const Json clip = render.answer;
  EXPECT_EQ(clip["start"], 2);
  EXPECT_EQ(clip["end"], 6.5);
  EXPECT_EQ(clip, stored_clip(1));
  const auto facts = probe(clip["path"].get<std::string>());
  ASSERT_TRUE(facts);
  EXPECT_NEAR(facts->duration, 4.5, 0.15);
  EXPECT_EQ(facts->width, 360);
  EXPECT_EQ(facts->height, 640);
  ASSERT_EQ(clip["version_history"].size(), 1u);
  const std::string kept = clip["version_history"][0]["path"].get<std::string>();
  ASSERT_TRUE(fs::exists(kept));
  EXPECT_NEAR(probe(kept)->duration, 12, 0.2);  // the earlier file, untouched
  EXPECT_EQ(clip["subtitle_cues"][0]["text"], "Halo semua");
  // The host hands this answer to the page as it is (the page walk's re-rendered clip).
  expect_recorded_shape(clip, "clip_rerender_answer");
  for (const auto& entry : fs::directory_iterator(folder))
    EXPECT_EQ(entry.path().string().find(".tmp."), std::string::npos) << entry.path();

  const WorkerRun restored = run_worker(
      {"--restore-version", metadata.string(), "--clip-index", "1", "--version-path", kept, "--ffprobe", "ffprobe"});
  ASSERT_EQ(restored.code, 0) << restored.err;
  EXPECT_EQ(restored.answer["path"], kept);
  EXPECT_EQ(restored.answer["start"], 1);
  ASSERT_EQ(restored.answer["version_history"].size(), 1u);
  EXPECT_EQ(restored.answer["version_history"][0]["path"], clip["path"]);
}

TEST_F(EditModes, FailedReRenderLeavesTheClipAsItWas) {
  const std::string before = read_text(folder / "clip-01.mp4");
  const WorkerRun render =
      run_worker({"--adjust-timing", metadata.string(), "--clip-index", "1", "--start", "2", "--end", "6", "--ffmpeg",
                  "ffmpeg", "--overlays", "[]", "--layout-map", "{\"mode\":\"stack\"}", "--crop-zoom", "not-a-number"});
  EXPECT_NE(render.code, 0);
  EXPECT_FALSE(render.err.empty());
  EXPECT_EQ(read_text(folder / "clip-01.mp4"), before);
  EXPECT_EQ(stored_clip(1)["start"], 1.0);
}

TEST_F(EditModes, ReviewTranslationAndFraming) {
  const WorkerRun review =
      run_worker({"--review-metadata", metadata.string(), "--clip-index", "2", "--review-status", "approved"});
  ASSERT_EQ(review.code, 0) << review.err;
  EXPECT_EQ(review.answer["review_status"], "approved");
  EXPECT_EQ(stored_clip(2)["review_status"], "approved");
  EXPECT_EQ(stored_clip(1)["review_status"], "pending");

  const fs::path request = dir.write_file("request.json", R"([{"id":"a","text":"Halo"},{"id":7,"text":"Dunia"}])");
  const WorkerRun translation = run_worker({"--translate-edit-subtitles", metadata.string(), "--clip-index", "1",
                                            "--subtitle-cues-file", request.string(), "--subtitle-target-language",
                                            "en", "--translation-cache-root", dir.path().string()});
  ASSERT_EQ(translation.code, 0) << translation.err;
  EXPECT_EQ(translation.answer["translations"],
            (Json{{{"id", "a"}, {"translation", "Halo"}}, {{"id", "7"}, {"translation", "Dunia"}}}));
  EXPECT_EQ(translation.answer["translated"], false);
  EXPECT_TRUE(translation.answer["note"].get<std::string>().starts_with("Layanan terjemahan belum dikonfigurasi"));

  const fs::path corrections = dir.write_file("corrections.json", "[]");
  const WorkerRun framing = run_worker({"--clip-effective-framing", metadata.string(), "--clip-index", "1", "--start",
                                        "1", "--end", "3", "--automation-corrections-file", corrections.string()});
  ASSERT_EQ(framing.code, 0) << framing.err;
  EXPECT_EQ(framing.answer["version"], 1);
  ASSERT_EQ(framing.answer["frames"].size(), 21u);  // 2 s at 10 frames a second, both ends
  const Json& op = framing.answer["frames"][0]["ops"][0];
  EXPECT_EQ(op["k"], "c");
  EXPECT_EQ(op["out"], (Json{360, 640}));
  EXPECT_EQ(framing.answer["frames"][0]["tracked"].size(), 2u);
  expect_recorded_shape(framing.answer, "clip_effective_framing");
}

// The record is text a page could have written: a rejected clip, a thumbnail and an overlay that
// it names outside the result folder (or the approved folders) reach no file there.
TEST_F(EditModes, PathsInTheRecordOutsideTheResultFolderAreNeitherDeletedNorWrittenNorRead) {
  const fs::path elsewhere = dir.make_dir("elsewhere");
  const fs::path family = dir.write_file("elsewhere/family.png", "family picture");
  const fs::path not_an_image = dir.write_file("elsewhere/notes.png", "not a picture at all");
  for (const std::string& victim : {(elsewhere / "keep.mp4").string(), (folder / "../elsewhere/keep.mp4").string(),
                                    (elsewhere / "keep.mp4").lexically_relative(fs::current_path()).string()}) {
    write_text(elsewhere / "keep.mp4", "keep");
    Json document = Json::parse(read_text(metadata));
    document["clips"][1]["path"] = victim;
    write_text(metadata, document.dump());
    const WorkerRun review =
        run_worker({"--review-metadata", metadata.string(), "--clip-index", "2", "--review-status", "rejected"});
    ASSERT_EQ(review.code, 0) << review.err;
    EXPECT_EQ(review.answer["review_status"], "rejected");
    EXPECT_TRUE(fs::exists(elsewhere / "keep.mp4")) << victim;
  }
  // The clip's own file still goes.
  const WorkerRun own =
      run_worker({"--review-metadata", metadata.string(), "--clip-index", "1", "--review-status", "rejected"});
  ASSERT_EQ(own.code, 0) << own.err;
  EXPECT_FALSE(fs::exists(folder / "clip-01.mp4"));
  EXPECT_EQ(own.answer["file_deleted"], true);

  fs::copy_file(edit_source(), folder / "clip-01.mp4", fs::copy_options::overwrite_existing);
  Json document = Json::parse(read_text(metadata));
  document["clips"][0]["thumbnail_path"] = family.string();
  write_text(metadata, document.dump());
  const std::string overlays = Json::array({Json{{"path", not_an_image.string()}}}).dump();
  const std::vector<std::string> render_args = {
      "--adjust-timing", metadata.string(), "--clip-index", "1",     "--start", "1", "--end", "2",
      "--ffmpeg",        "ffmpeg",          "--overlays",   overlays};
  const WorkerRun render =
      run_worker(render_args, {{"ZEDODAVIVIR_IMAGE_ROOTS", Json::array({folder.string()}).dump()}});
  ASSERT_EQ(render.code, 0) << render.err;  // the image outside the roots was left out
  EXPECT_EQ(read_text(family), "family picture");
  EXPECT_EQ(render.answer["thumbnail_path"], (folder / "clip-01.jpg").string());
  EXPECT_TRUE(fs::exists(folder / "clip-01.jpg"));

  // Inside the roots the same image is read (and, being no picture, fails the render).
  const WorkerRun inside =
      run_worker(render_args, {{"ZEDODAVIVIR_IMAGE_ROOTS", Json::array({elsewhere.string()}).dump()}});
  EXPECT_NE(inside.code, 0);
}

TEST_F(EditModes, IntroPreviewWritesThePicture) {
  const fs::path output = dir.path() / "intro.png";
  const WorkerRun preview = run_worker({"--intro-preview-source", edit_source().string(), "--intro-output-size",
                                        "360x640", "--intro", R"({"title":"Judul","text":"Teks","frame_time":3})",
                                        "--intro-output", output.string(), "--ffmpeg", "ffmpeg"});
  ASSERT_EQ(preview.code, 0) << preview.err;
  const auto facts = probe(output);
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->width, 360);
  EXPECT_EQ(facts->height, 640);
}

// An intro's still frame comes only from the folders the host names: a private file elsewhere
// is never read (the clip's own source serves), one inside them is.
TEST_F(EditModes, IntroPreviewReadsNoFrameOutsideTheRoots) {
  const fs::path secret = dir.path() / "Private" / "id_rsa.gif";
  write_text(secret, "not a picture");
  const fs::path output = dir.path() / "intro.png";
  const std::vector<std::string> args = {
      "--intro-preview", metadata.string(),
      "--clip-index",    "1",
      "--intro",         Json{{"title", "Judul"}, {"frame_time", 3}, {"frame_source", secret.string()}}.dump(),
      "--intro-output",  output.string(),
      "--ffmpeg",        "ffmpeg"};
  const WorkerRun outside = run_worker(args, {{"ZEDODAVIVIR_IMAGE_ROOTS", Json::array({folder.string()}).dump()}});
  ASSERT_EQ(outside.code, 0) << outside.err;
  EXPECT_TRUE(fs::exists(output));
  EXPECT_NE(run_worker(args, {{"ZEDODAVIVIR_IMAGE_ROOTS", Json::array({secret.parent_path().string()}).dump()}}).code,
            0);
}

// The metadata file the editor's modes load is read like the host reads it: a FIFO or a device
// in its place fails at once instead of holding the worker until the host gives up, and a file
// beyond the size cap is refused unread.
TEST(ClipMetadataRead, RefusesAFifoAtOnceAndAFileBeyondTheCap) {
  TempDir dir;
  const fs::path fifo = dir.path() / "metadata.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto load = std::async(std::launch::async, [&] { return worker::load_clip_metadata(fifo.string(), "1"); });
  const bool answered = load.wait_for(scaled(std::chrono::seconds(5))) == std::future_status::ready;
  if (!answered) {
    // A reader waiting in open() lets a writer in without blocking; closing it ends the read.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
  }
  const auto fifo_result = load.get();
  EXPECT_TRUE(answered) << "the worker waited on a FIFO";
  ASSERT_FALSE(fifo_result);
  EXPECT_NE(fifo_result.error().find("not a regular file"), std::string::npos) << fifo_result.error();

  const fs::path large = dir.make_dir("Besar") / "metadata.json";
  write_text(large, R"({"clips":[{"clip":1}]})");
  fs::resize_file(large, 32ull * 1024 * 1024 + 1);
  const auto large_result = worker::load_clip_metadata(large.string(), "1");
  ASSERT_FALSE(large_result);
  EXPECT_NE(large_result.error().find("file larger than"), std::string::npos) << large_result.error();
}

}  // namespace
}  // namespace tarvoni::testing
