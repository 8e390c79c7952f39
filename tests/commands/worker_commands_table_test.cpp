// The processing worker's command rows, called by name through the program's dispatcher with the
// fake worker installed as the program's worker.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/folders.hpp"
#include "states/managed_states.hpp"
#include "commands/dispatcher.hpp"
#include "dispatch_helpers.hpp"
#include "worker_dispatch_fixture.hpp"
#include "processing/local_thumbnail_probe.hpp"
#include "processing/prefetch_state.hpp"
#include "processing/processing_state.hpp"
#include "support/fake_app_handle.hpp"
#include "support/fake_worker.hpp"
#include "support/temp_home.hpp"

namespace tarvoni::commands {
namespace {

namespace fs = std::filesystem;
using testing::call;

// Runs each row through the inherited dispatcher and adds a look at the processing registry, which
// the tests expect to be empty again once a command has answered, whether it succeeded or was
// refused.
class WorkerCommandsTest : public WorkerDispatchTest {
 protected:
  // The lock is a temporary that ends with this expression, so it is not still held when the next
  // command runs.
  bool registry_empty() { return (*states.processing->registry->lock())->empty(); }
};

// Presence is asked of the dispatcher for every name. The form is then checked for the nine names
// from analyze_smart_layout onwards, six asynchronous and three synchronous.
TEST_F(WorkerCommandsTest, AllSeventeenRowsAreThere) {
  for (const char* name : {"cleanup_cache", "get_ai_configuration", "get_output_directories", "read_configuration_file",
                           "save_ai_configuration", "save_diagnostics_report", "show_system_notification",
                           "write_configuration_file", "analyze_smart_layout", "cancel_prefetch",
                           "detect_local_source_channel", "prefetch_source", "probe_channel_from_url",
                           "probe_local_thumbnail", "probe_source_quality", "resolve_playlist", "start_highlight_reel"})
    EXPECT_TRUE(dispatcher.has_command(name)) << name;
  const auto table = default_command_table();
  for (const char* name : {"analyze_smart_layout", "detect_local_source_channel", "prefetch_source",
                           "probe_channel_from_url", "probe_local_thumbnail", "probe_source_quality"})
    EXPECT_EQ(table.find(name)->form, Form::Asynchronous) << name;
  for (const char* name : {"cancel_prefetch", "resolve_playlist", "start_highlight_reel"})
    EXPECT_EQ(table.find(name)->form, Form::Synchronous) << name;
  // Comparing vectors also compares order, so moving a key within the row fails here even if the
  // set of keys stays the same.
  EXPECT_EQ(table.find("start_highlight_reel")->keys,
            (std::vector<std::string>{"inputs", "shorts", "music", "selection", "renderOutputDir", "aspect",
                                      "totalMinSeconds", "totalMaxSeconds", "clipMinSeconds", "clipMaxSeconds",
                                      "backgroundMusic", "intro"}));
}

// Each case breaks one argument and expects the decoder's exact text. Key names are matched by
// case: `resumekey` does not count as `resumeKey`, so it is reported as missing. In the list
// `{"a.mp4", 3}` the first element is fine and the message is about the integer 3, but it names
// the whole argument `inputs`.
TEST_F(WorkerCommandsTest, DecodingBeforeTheBody) {
  const struct {
    const char* name;
    Json args;
    std::string expected;
  } cases[] = {
      {"analyze_smart_layout", Json{{"source", "https://e.com/v"}, {"sourceMode", "url"}, {"options", Json::object()}},
       "invalid args `force` for command `analyze_smart_layout`: command analyze_smart_layout missing required key force"},
      {"start_highlight_reel", Json{{"inputs", {"a.mp4", 3}}, {"shorts", false}},
       "invalid args `inputs` for command `start_highlight_reel`: invalid type: integer `3`, expected a string"},
      {"cancel_prefetch", Json{{"resumekey", "k"}},
       "invalid args `resumeKey` for command `cancel_prefetch`: command cancel_prefetch missing required key resumeKey"},
      {"prefetch_source", Json{{"url", "https://e.com/v"}, {"resumeKey", "k"}},
       "invalid args `options` for command `prefetch_source`: command prefetch_source missing required key options"},
  };
  for (const auto& c : cases) EXPECT_EQ(call(dispatcher, c.name, c.args).error(), c.expected) << c.name;

  // An empty list reaches the body, which refuses it even with every other argument wrong too; a
  // whole number is taken as a number; extra members are ignored.
  EXPECT_EQ(call(dispatcher, "start_highlight_reel",
                 Json{{"inputs", Json::array()},
                      {"shorts", true},
                      {"totalMinSeconds", 30},
                      {"aspect", "4:3"},
                      {"app", 1},
                      {"state", "x"}})
                .error(),
            "Pilih minimal satu rekaman.");
}

TEST_F(WorkerCommandsTest, ProbesThroughTheDispatcher) {
  // The plain text line before the JSON must not end up in the answer. The scenario is armed once,
  // and all three successful probes below replay it, which is why the channel probe also answers
  // with a height.
  worker.scenario().stdout_line("log").stdout_json(Json{{"height", 720}, {"is_live", true}});
  arm();
  const Json url_source{{"source", "https://youtu.be/x"}, {"sourceMode", "url"}};
  EXPECT_EQ(call(dispatcher, "probe_source_quality", url_source).value(), R"({"height":720,"is_live":true})");
  // An optional argument given as null must behave as if it were left out: the answer is the same,
  // and the worker's arguments checked below carry nothing for it.
  auto with_null = url_source;
  with_null["useYoutubeSession"] = nullptr;
  EXPECT_EQ(call(dispatcher, "probe_source_quality", with_null).value(), R"({"height":720,"is_live":true})");
  EXPECT_EQ(worker_args(), (std::vector<std::string>{"--probe-source-quality", "--url", "https://youtu.be/x",
                                                     "--ffprobe", "ffprobe"}));
  EXPECT_TRUE(registry_empty());

  EXPECT_EQ(call(dispatcher, "probe_channel_from_url", Json{{"url", "https://youtu.be/x"}}).value(),
            R"({"height":720,"is_live":true})");
  EXPECT_EQ(worker_args(), (std::vector<std::string>{"--channel-from-url", "https://youtu.be/x"}));
  EXPECT_EQ(call(dispatcher, "probe_channel_from_url", Json{{"url", "ftp://youtu.be/x"}}).error(),
            "URL video tidak valid.");
  EXPECT_EQ(call(dispatcher, "detect_local_source_channel", Json{{"path", "/nope.mp4"}}).error(),
            "File lokal tidak ditemukan.");
  // The mode is compared by case: "url" was accepted above, while "URL" is refused.
  EXPECT_EQ(call(dispatcher, "probe_source_quality", Json{{"source", "x"}, {"sourceMode", "URL"}}).error(),
            "Source kualitas tidak valid.");
  // Checked again because the refusals above leave by other paths than a finished probe, and they
  // must not leave an entry behind either.
  EXPECT_TRUE(registry_empty());
}

TEST_F(WorkerCommandsTest, ThumbnailPlaylistAndSmartLayout) {
  const fs::path video = home.dir().write_file("v/clip.mp4", "video");
  // The expected name is built from the canonical path, so a temporary folder reached through a
  // symbolic link still gives the same thumbnail. fs::canonical fails on a path that does not
  // exist, so the video has to be written before this.
  const fs::path thumbnail =
      *app::app_data_dir_path() / "cache" / "thumbnails" / processing::thumbnail_file_name(fs::canonical(video));
  worker.scenario().stdout_json(Json{{"thumbnail_path", thumbnail.string()}});
  arm();
  EXPECT_EQ(call(dispatcher, "probe_local_thumbnail", Json{{"path", video.string()}}).value(),
            Json(thumbnail.string()).dump());
  // An existing thumbnail answers at once, even while a render holds the lock.
  home.dir().write_file(fs::relative(thumbnail, home.dir().path()), "jpg");
  // The first probe left a record of its run. With it removed, a record found after the second
  // probe could only come from a new start of the worker.
  fs::remove(worker.record_file());
  {
    // The guard lives only inside these braces, so the commands that follow find the render lock
    // free.
    auto render = states.processing->render_lock->lock();
    EXPECT_EQ(call(dispatcher, "probe_local_thumbnail", Json{{"path", video.string()}}).value(),
              Json(thumbnail.string()).dump());
  }
  EXPECT_FALSE(fs::exists(worker.record_file()));
  EXPECT_EQ(call(dispatcher, "probe_local_thumbnail", Json{{"path", ""}}).error(), "Berkas video tidak tersedia.");

  // Calls on the scenario add to what it already holds. Without the reset, the next run would
  // still print the thumbnail reply from the first part.
  worker.scenario() = {};
  worker.scenario().stdout_json(Json{{"entries", {1, 2}}});
  arm();
  EXPECT_EQ(call(dispatcher, "resolve_playlist", Json{{"url", "https://e.com/list"}}).value(), R"({"entries":[1,2]})");
  EXPECT_EQ(call(dispatcher, "resolve_playlist", Json{{"url", "ftp://e.com/list"}}).error(),
            "Invalid or unsupported playlist URL.");

  // Two JSON lines with different fates: the one typed smart_layout_progress becomes an app event,
  // with hyphens in its name, and the layout line becomes the command's answer.
  worker.scenario() = {};
  worker.scenario()
      .stdout_json(Json{{"type", "smart_layout_progress"}, {"progress", 1}})
      .stdout_json(Json{{"layout", "split"}, {"preview_path", "/p.jpg"}});
  arm();
  EXPECT_EQ(call(dispatcher, "analyze_smart_layout",
                 Json{{"source", "https://e.com/v"}, {"sourceMode", "url"}, {"options", nullptr}, {"force", false}})
                .value(),
            R"({"layout":"split","preview_path":"/p.jpg"})");
  EXPECT_EQ(app.events_snapshot().back().name, "smart-layout-progress");
  EXPECT_EQ(worker_args().back(), "null");  // options null reach the worker as their JSON, no --force
  EXPECT_TRUE(registry_empty());
}

TEST_F(WorkerCommandsTest, PrefetchRows) {
  // Both the URL and the key are wrong here and the URL's message comes back, so the URL is
  // checked first. The next call repairs only the URL and gets the key's message, for the key with
  // a space in it.
  EXPECT_EQ(call(dispatcher, "prefetch_source",
                 Json{{"url", "ftp://e.com/v"}, {"resumeKey", "bad key"}, {"options", Json::object()}})
                .error(),
            "Invalid or unsupported video URL.");
  EXPECT_EQ(call(dispatcher, "prefetch_source",
                 Json{{"url", "https://e.com/v"}, {"resumeKey", "bad key"}, {"options", Json::object()}})
                .error(),
            "Resume key tidak valid.");

  worker.scenario().stdout_json(Json{{"type", "prefetch_progress"}, {"job_id", "item"}, {"progress", 100}});
  arm();
  // The run prints nothing but a progress line, and the command still succeeds, with JSON null as
  // its answer.
  EXPECT_EQ(call(dispatcher, "prefetch_source",
                 Json{{"url", "https://e.com/v"}, {"resumeKey", "item"}, {"options", Json::object()}})
                .value(),
            "null");
  // worker_args() drops the program path, so front() is the first real argument, the one that
  // selects the worker's mode.
  EXPECT_EQ(worker_args().front(), "--prefetch-source");
  EXPECT_TRUE(registry_empty());
  // Cancelling a key that no prefetch uses is no error. This key has a space too, yet it is not
  // refused the way prefetch_source refuses "bad key".
  EXPECT_EQ(call(dispatcher, "cancel_prefetch", Json{{"resumeKey", "never started"}}).value(), "null");
}

}  // namespace
}  // namespace tarvoni::commands
