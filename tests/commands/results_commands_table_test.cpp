// The result commands' rows, called by name through the program's dispatcher: forms, argument
// decoding and the shapes of their answers.
#include <filesystem>

#include <gtest/gtest.h>

#include "states/managed_states.hpp"
#include "commands/dispatcher.hpp"
#include "dispatch_helpers.hpp"
#include "support/fake_app_handle.hpp"
#include "support/temp_home.hpp"

namespace tarvoni::commands {
namespace {

namespace fs = std::filesystem;
using testing::call;

class ResultsCommandsTest : public ::testing::Test {
 protected:
  fs::path root() const { return home.videos() / "Zedodavivir"; }

  testing::TempHome home;
  testing::FakeAppHandle app;
  states::ManagedStates states = states::create_managed_states();
  CommandDispatcher dispatcher{app, states};
};

TEST_F(ResultsCommandsTest, RowsAndForms) {
  const auto table = default_command_table();
  for (const char* name : {"load_clip_results", "open_desktop_path", "relink_clip_source", "delete_job_artifacts",
                           "get_disk_free_bytes", "import_brand_logo", "import_edit_music"})
    EXPECT_EQ(table.find(name)->form, Form::Synchronous) << name;
  for (const char* name : {"open_clip_in_capcut", "open_edit_workspace_window", "close_edit_workspace_window"})
    EXPECT_EQ(table.find(name)->form, Form::Asynchronous) << name;
  EXPECT_EQ(table.find("delete_job_artifacts")->keys,
            (std::vector<std::string>{"outputDir", "sourcePath", "sourceConfirmed", "resumeKey", "deleteCache"}));
  EXPECT_EQ(table.find("open_clip_in_capcut")->keys,
            (std::vector<std::string>{"metadataPath", "clipIndex", "renderOutputDir"}));
}

TEST_F(ResultsCommandsTest, DiskFreeAnswersANumber) {
  auto answer = call(dispatcher, "get_disk_free_bytes", Json::object());
  ASSERT_TRUE(answer) << answer.error();
  auto value = Json::parse(*answer);
  EXPECT_TRUE(value.is_number_unsigned());
  EXPECT_GT(value.get<std::uint64_t>(), 0u);
}

TEST_F(ResultsCommandsTest, DeleteAnswersItsRecordInFieldOrder) {
  testing::write_text(root() / "Job" / "metadata.json", "{}");
  auto answer = call(dispatcher, "delete_job_artifacts",
                     {{"outputDir", (root() / "Job").string()}, {"sourcePath", nullptr}, {"sourceConfirmed", false},
                      {"resumeKey", "job-1"}, {"deleteCache", true}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, R"({"output_removed":true,"source_removed":false,"cache_removed":true,"errors":[]})");
  EXPECT_EQ(call(dispatcher, "delete_job_artifacts", {{"sourceConfirmed", false}, {"resumeKey", ""}, {"deleteCache", false}})
                .error(),
            "Resume key tidak valid.");
}

TEST_F(ResultsCommandsTest, CapCutClipIndexIsDecodedBeforeAnyWork) {
  for (const Json& index : {Json(-1), Json(1.5), Json("1")}) {
    auto answer = call(dispatcher, "open_clip_in_capcut", {{"metadataPath", "/nowhere/metadata.json"}, {"clipIndex", index}});
    ASSERT_FALSE(answer) << index;
    EXPECT_TRUE(answer.error().starts_with("invalid args `clipIndex` for command `open_clip_in_capcut`: ")) << answer.error();
  }
  // A decoded call reaches the export, which first finds the metadata file.
  EXPECT_EQ(call(dispatcher, "open_clip_in_capcut", {{"metadataPath", "/nowhere/metadata.json"}, {"clipIndex", 1}}).error(),
            "Metadata clip tidak tersedia.");
}

TEST_F(ResultsCommandsTest, LoadAndRelinkThroughTheDispatcher) {
  const fs::path clip = root() / "Job" / "clip.mp4";
  testing::write_text(clip, "v");
  const fs::path metadata = root() / "Job" / "metadata.json";
  testing::write_text(metadata, Json{{"clips", {{{"path", clip.string()}, {"clip", 1}}}}}.dump());
  const fs::path source = home.root() / "source.mp4";
  testing::write_text(source, "v");

  ASSERT_TRUE(call(dispatcher, "relink_clip_source", {{"metadataPath", metadata.string()}, {"sourcePath", source.string()}}));
  auto loaded = call(dispatcher, "load_clip_results", {{"metadataPath", metadata.string()}, {"renderOutputDir", nullptr}});
  ASSERT_TRUE(loaded) << loaded.error();
  auto value = Json::parse(*loaded);
  EXPECT_EQ(value["source_cache"], fs::canonical(source).string());
  EXPECT_EQ(value["output_dir"], fs::canonical(root() / "Job").string());
}

TEST_F(ResultsCommandsTest, WindowCommandsAnswerWithoutWindows) {
  EXPECT_EQ(call(dispatcher, "open_edit_workspace_window", {{"editorId", "x"}}).error(), "ID editor tidak valid.");
  // The recording handle shows no windows: creation is refused with its text.
  EXPECT_TRUE(call(dispatcher, "open_edit_workspace_window", {{"editorId", "3f2504e04f8911d39a0c0305e82c3301"}})
                  .error()
                  .starts_with("Edit Workspace tidak dapat dibuka: "));
  EXPECT_TRUE(call(dispatcher, "close_edit_workspace_window", {{"editorId", "3f2504e04f8911d39a0c0305e82c3301"}}));
}

}  // namespace
}  // namespace tarvoni::commands
