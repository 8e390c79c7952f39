// The editor's worker commands called by name through the program's dispatcher, with the fake
// worker installed as the program's worker: the worker's documents handed over whatever their
// shape, runs that reach their time limit, and long inline data of a re-render.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "app/folders.hpp"
#include "dispatch_helpers.hpp"
#include "processing/worker_run.hpp"
#include "processing/processing_state.hpp"
#include "worker_dispatch_fixture.hpp"

namespace tarvoni::commands {
namespace {

namespace fs = std::filesystem;
using testing::call;

class EditorCommandsTest : public WorkerDispatchTest {
 protected:
  // A finished result with one clip inside the default render root.
  fs::path make_result() {
    const fs::path folder = home.videos() / "Zedodavivir" / "CPU_ONLY" / "uncategorized" / "Judul";
    testing::write_text(folder / "clip-01.mp4", "clip");
    const Json clip{{"clip", 1}, {"path", (folder / "clip-01.mp4").string()}, {"start", 1.0}, {"end", 5.0}};
    testing::write_text(folder / "metadata.json", Json{{"clips", {clip}}}.dump());
    return fs::canonical(folder / "metadata.json");
  }
  fs::path cache_dir() { return *app::app_data_dir_path() / "cache"; }
};

// The progress file and the context are the worker's: any shape is answered unchanged.
TEST_F(EditorCommandsTest, WorkerDocumentsOfAnyShapeAreHandedOver) {
  const std::string id(24, 'c');
  for (const std::string content : {"[1,2]", "42", R"({"frames":3})", R"({"complete":true,"frames":["a.jpg",null]})"}) {
    testing::write_text(cache_dir() / id / "filmstrip-progress.json", content);
    auto answer = call(dispatcher, "clip_edit_asset_progress", {{"editCacheId", id}});
    EXPECT_EQ(answer ? *answer : answer.error().message(), content);
  }

  const fs::path metadata = make_result();
  app.allow_file = true;
  for (const Json& context :
       {Json{{"source_available", nullptr}, {"source_path", "/x.mp4"}}, Json{{"source_available", 1}},
        Json{{"source_available", true}, {"source_path", 5}, {"edit_cache_id", 7}, {"filmstrip_frames", "x"}},
        Json::array({1, 2})}) {
    arm([&](auto& s) { s.stdout_json(context); });
    for (const char* name : {"clip_edit_context", "clip_edit_assets"}) {
      auto answer = call(dispatcher, name, {{"metadataPath", metadata.string()}, {"clipIndex", 1}});
      EXPECT_EQ(answer ? *answer : answer.error().message(), context.dump()) << name;
    }
  }
}

// A run stopped at its time limit says so; the thumbnail probe answers no thumbnail.
TEST_F(EditorCommandsTest, RunsStoppedAtTheirTimeLimit) {
  processing::OneShotLimitOverride limit(std::chrono::milliseconds(300));
  arm([](auto& s) { s.sleep_ms(20'000); });
  const fs::path metadata = make_result();
  EXPECT_EQ(call(dispatcher, "clip_edit_context", {{"metadataPath", metadata.string()}, {"clipIndex", 1}}).error(),
            "Membaca konteks clip terlalu lama dan dihentikan setelah 300 milidetik.");
  const fs::path video = home.dir().write_file("videos/talk.mp4", "video");
  EXPECT_EQ(call(dispatcher, "probe_local_thumbnail", {{"path", video.string()}}).value(), "null");
  EXPECT_EQ(call(dispatcher, "detect_local_source_channel", {{"path", video.string()}}).error(),
            "Deteksi channel sumber terlalu lama dan dihentikan setelah 300 milidetik.");
  // The render lock was given back.
  EXPECT_TRUE(static_cast<bool>(states.processing->render_lock->lock()));
}

// Each argument of a re-render reaches the worker at its own flag: the keys of the call land in
// the members of the request that the command line is built from.
TEST_F(EditorCommandsTest, ReRenderArgumentsReachTheirWorkerFlags) {
  const fs::path metadata = make_result();
  arm([](auto& s) { s.stdout_json(Json{{"clip", 2}}); });
  auto answer = call(dispatcher, "adjust_clip_timing",
                     {{"metadataPath", metadata.string()},
                      {"clipIndex", 2},
                      {"start", 1.25},
                      {"end", 4.5},
                      {"reset", true},
                      {"forceRerender", true},
                      {"subtitleOverride", "Teks"},
                      {"cropZoom", 1.3},
                      {"cropPanX", -0.25},
                      {"cropPanY", 0.75},
                      {"cropKeyframes", R"([{"time":1}])"},
                      {"automationCorrections", R"([{"id":"c"}])"},
                      {"subtitleCues", R"([{"id":"q"}])"},
                      {"subtitleDisplayMode", "bilingual"},
                      {"subtitleTargetLanguage", "en"},
                      {"freeTrim", true},
                      {"keepPrevious", true},
                      {"jobId", "edit-7"},
                      {"overlays", "[]"}});
  ASSERT_TRUE(answer) << answer.error();
  const auto args = worker_args();
  auto after = [&](const std::string& flag) -> std::string {
    auto it = std::find(args.begin(), args.end(), flag);
    return it == args.end() ? "(absent)" : it + 1 == args.end() ? "" : *(it + 1);
  };
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"--adjust-timing", metadata.string()},
      {"--clip-index", "2"},
      {"--start", "1.25"},
      {"--end", "4.5"},
      {"--subtitle-override", "Teks"},
      {"--crop-zoom", "1.3"},
      {"--crop-pan-x", "-0.25"},
      {"--crop-pan-y", "0.75"},
      {"--crop-keyframes", R"([{"time":1}])"},
      {"--automation-corrections", R"([{"id":"c"}])"},
      {"--subtitle-cues", R"([{"id":"q"}])"},
      {"--overlays", "[]"},
      {"--subtitle-display-mode", "bilingual"},
      {"--subtitle-target-language", "en"},
  };
  for (const auto& [flag, value] : expected) EXPECT_EQ(after(flag), value) << flag;
  for (const char* flag : {"--reset-timing", "--force-rerender", "--free-trim", "--keep-previous"})
    EXPECT_NE(after(flag), "(absent)") << flag;
}

// Cues, keyframes and corrections longer than a command-line argument may be reach the worker in
// request files, which are gone once the command has answered.
TEST_F(EditorCommandsTest, LongRenderDataGoesThroughRequestFiles) {
  const fs::path metadata = make_result();
  Json cues = Json::array();
  while (cues.dump().size() < 200 * 1024)
    cues.push_back(
        {{"id", "c" + std::to_string(cues.size())}, {"start", 1.5}, {"end", 2.5}, {"text", std::string(40, 'k')}});
  const std::string keyframes = Json::array({{{"time", 1}, {"zoom", 1.2}}}).dump();
  const fs::path copied = home.dir().path() / "cues-seen.json";
  arm([&](auto& s) {
    s.step({{"op", "copy_arg_file"}, {"flag", "--subtitle-cues-file"}, {"to", copied.string()}});
    s.stdout_json(Json{{"clip", 1}});
  });
  auto answer = call(dispatcher, "adjust_clip_timing",
                     {{"metadataPath", metadata.string()},
                      {"clipIndex", 1},
                      {"start", 1},
                      {"end", 4},
                      {"reset", false},
                      {"forceRerender", false},
                      {"subtitleCues", cues.dump()},
                      {"cropKeyframes", keyframes},
                      {"automationCorrections", std::string(140 * 1024, ' ') + "[]"}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(testing::read_text(copied), cues.dump());

  const auto args = worker_args();
  auto after = [&](const std::string& flag) -> std::string {
    auto it = std::find(args.begin(), args.end(), flag);
    return it == args.end() || it + 1 == args.end() ? "" : *(it + 1);
  };
  EXPECT_EQ(after("--crop-keyframes"), keyframes) << "a short value stays on the command line";
  EXPECT_TRUE(after("--subtitle-cues").empty());
  const fs::path requests = cache_dir() / "render-requests";
  EXPECT_EQ(fs::path(after("--subtitle-cues-file")).parent_path(), requests);
  EXPECT_EQ(fs::path(after("--automation-corrections-file")).parent_path(), requests);
  EXPECT_TRUE(fs::is_empty(requests)) << "request files left behind";

  // A refused request removes what it wrote too.
  answer = call(dispatcher, "adjust_clip_timing",
                {{"metadataPath", metadata.string()},
                 {"clipIndex", 1},
                 {"start", 1},
                 {"end", 4},
                 {"reset", false},
                 {"forceRerender", false},
                 {"subtitleCues", cues.dump()},
                 {"overlays", "[1,"}});
  EXPECT_EQ(answer.error(), "Data frame tambahan tidak valid.");
  EXPECT_TRUE(fs::is_empty(requests));
}

}  // namespace
}  // namespace tarvoni::commands
