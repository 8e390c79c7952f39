// The result commands' rows, called by name through the program's dispatcher: forms, argument
// decoding and the shapes of their answers.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "app/approved_folders.hpp"
#include "app/folders.hpp"
#include "states/managed_states.hpp"
#include "commands/dispatcher.hpp"
#include "dispatch_helpers.hpp"
#include "support/fake_app_handle.hpp"
#include "support/recorded_output.hpp"
#include "support/temp_home.hpp"

namespace tarvoni::commands {
namespace {

namespace fs = std::filesystem;
using testing::call;

// Runs the result commands end to end by name: a test writes metadata and clip files beneath a
// temporary home, sends a command with JSON arguments to the dispatcher, and checks the answer or
// error text together with what is left on disk. Each test gets its own home, app handle, states
// and dispatcher.
class ResultsCommandsTest : public ::testing::Test {
 protected:
  // Results below this folder load without a renderOutputDir; the batch test shows that the same
  // kind of file elsewhere is refused.
  fs::path root() const { return home.videos() / "Zedodavivir"; }

  testing::TempHome home;
  testing::FakeAppHandle app;
  states::ManagedStates states = states::create_managed_states();
  // Declared last because members are built in declaration order: the handle and the states must
  // exist before the dispatcher takes them, and they outlive it on teardown.
  CommandDispatcher dispatcher{app, states};
};

// Reads the table itself and runs no command, so it needs no files.
TEST_F(ResultsCommandsTest, RowsAndForms) {
  const auto table = default_command_table();
  for (const char* name : {"load_clip_results", "open_desktop_path", "relink_clip_source", "delete_job_artifacts",
                           "get_disk_free_bytes", "import_brand_logo", "import_edit_music"})
    EXPECT_EQ(table.find(name)->form, Form::Synchronous) << name;
  for (const char* name : {"open_clip_in_capcut", "open_edit_workspace_window", "close_edit_workspace_window"})
    EXPECT_EQ(table.find(name)->form, Form::Asynchronous) << name;
  // The keys are compared as vectors, so their order is pinned as well as their names.
  EXPECT_EQ(table.find("delete_job_artifacts")->keys,
            (std::vector<std::string>{"outputDir", "sourcePath", "sourceConfirmed", "resumeKey", "deleteCache"}));
  EXPECT_EQ(table.find("open_clip_in_capcut")->keys,
            (std::vector<std::string>{"metadataPath", "clipIndex", "renderOutputDir"}));
}

TEST_F(ResultsCommandsTest, DiskFreeAnswersANumber) {
  auto answer = call(dispatcher, "get_disk_free_bytes", Json::object());
  ASSERT_TRUE(answer) << answer.error();
  auto value = Json::parse(*answer);
  // Holds only for a whole JSON number without a sign: a quoted number, a fraction or a negative
  // value would fail here.
  EXPECT_TRUE(value.is_number_unsigned());
  EXPECT_GT(value.get<std::uint64_t>(), 0u);
}

// The answer is compared as raw text, because parsing it first would hide a change in field order.
// No cache is written for job-1, yet cache_removed is true, so that flag does not prove that
// something was there to delete.
TEST_F(ResultsCommandsTest, DeleteAnswersItsRecordInFieldOrder) {
  testing::write_text(root() / "Job" / "metadata.json", "{}");
  auto answer = call(dispatcher, "delete_job_artifacts",
                     {{"outputDir", (root() / "Job").string()},
                      {"sourcePath", nullptr},
                      {"sourceConfirmed", false},
                      {"resumeKey", "job-1"},
                      {"deleteCache", true}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, R"({"output_removed":true,"source_removed":false,"cache_removed":true,"errors":[]})");
  // outputDir and sourcePath may be left out altogether. The empty resume key is refused even
  // though deleteCache is false and no cache deletion was asked for.
  EXPECT_EQ(
      call(dispatcher, "delete_job_artifacts", {{"sourceConfirmed", false}, {"resumeKey", ""}, {"deleteCache", false}})
          .error(),
      "Resume key tidak valid.");
}

TEST_F(ResultsCommandsTest, CapCutClipIndexIsDecodedBeforeAnyWork) {
  // One negative, one fractional and one quoted index. The metadata path does not exist, so if the
  // file were looked up before decoding, the error would be the missing-metadata text instead.
  for (const Json& index : {Json(-1), Json(1.5), Json("1")}) {
    auto answer =
        call(dispatcher, "open_clip_in_capcut", {{"metadataPath", "/nowhere/metadata.json"}, {"clipIndex", index}});
    ASSERT_FALSE(answer) << index;
    // Only the prefix is pinned; what follows the colon depends on which of the three values was
    // refused.
    EXPECT_TRUE(answer.error().starts_with("invalid args `clipIndex` for command `open_clip_in_capcut`: "))
        << answer.error();
  }
  // A decoded call reaches the export, which first finds the metadata file.
  EXPECT_EQ(
      call(dispatcher, "open_clip_in_capcut", {{"metadataPath", "/nowhere/metadata.json"}, {"clipIndex", 1}}).error(),
      "Metadata clip tidak tersedia.");
}

// The two commands meet only in the metadata file: relinking must come first, and loading then
// reports the linked source as source_cache.
TEST_F(ResultsCommandsTest, LoadAndRelinkThroughTheDispatcher) {
  const fs::path clip = root() / "Job" / "clip.mp4";
  testing::write_text(clip, "v");
  const fs::path metadata = root() / "Job" / "metadata.json";
  // The extra brace level makes "clips" an array holding one object, not the object itself.
  testing::write_text(metadata, Json{{"clips", {{{"path", clip.string()}, {"clip", 1}}}}}.dump());
  const fs::path source = home.root() / "source.mp4";
  testing::write_text(source, "v");

  ASSERT_TRUE(
      call(dispatcher, "relink_clip_source", {{"metadataPath", metadata.string()}, {"sourcePath", source.string()}}));
  // An explicit null for renderOutputDir is accepted, and the file under the default root still
  // loads.
  auto loaded =
      call(dispatcher, "load_clip_results", {{"metadataPath", metadata.string()}, {"renderOutputDir", nullptr}});
  ASSERT_TRUE(loaded) << loaded.error();
  auto value = Json::parse(*loaded);
  // Answers carry canonical paths, so the expected side is resolved too; a temporary folder
  // reached through a symlink would otherwise not match.
  EXPECT_EQ(value["source_cache"], fs::canonical(source).string());
  EXPECT_EQ(value["output_dir"], fs::canonical(root() / "Job").string());
}

// The batch answers each result as load_clip_results would, in order, with a refusal in its place.
TEST_F(ResultsCommandsTest, ABatchAnswersEveryResultInOrder) {
  std::vector<fs::path> files;
  for (const char* job : {"A", "B"}) {
    const fs::path clip = root() / job / "clip.mp4";
    testing::write_text(clip, "v");
    files.push_back(root() / job / "metadata.json");
    testing::write_text(files.back(), Json{{"clips", {{{"path", clip.string()}, {"clip", 1}}}}}.dump());
  }
  const fs::path custom = home.root() / "Render";
  const fs::path elsewhere_clip = custom / "C" / "clip.mp4";
  testing::write_text(elsewhere_clip, "v");
  const fs::path elsewhere = custom / "C" / "metadata.json";
  testing::write_text(elsewhere, Json{{"clips", {{{"path", elsewhere_clip.string()}, {"clip", 1}}}}}.dump());

  // By index: 0 is a plain result, 1 a missing file, 2 a file outside the default root, 3 the same
  // file with its folder named, and 4 a blank folder name, which must behave like none. Entries 2
  // and 3 differ only in renderOutputDir.
  const Json results = Json::array({
      {{"metadataPath", files[0].string()}},
      {{"metadataPath", (root() / "gone" / "metadata.json").string()}, {"renderOutputDir", nullptr}},
      {{"metadataPath", elsewhere.string()}},
      {{"metadataPath", elsewhere.string()}, {"renderOutputDir", custom.string()}},
      {{"metadataPath", files[1].string()}, {"renderOutputDir", "  "}},
  });
  auto answer = call(dispatcher, "load_clip_results_batch", {{"results", results}});
  ASSERT_TRUE(answer) << answer.error();
  const Json batch = Json::parse(*answer);
  // An assertion, since the loop and the checks below index into the batch.
  ASSERT_EQ(batch.size(), 5u);
  for (std::size_t i = 0; i < batch.size(); ++i) {
    const auto& entry = results[i];
    // A batch entry uses the same keys as the single command, so it can be passed on unchanged as
    // that command's arguments.
    auto alone = call(dispatcher, "load_clip_results", entry);
    EXPECT_EQ(batch[i]["ok"], static_cast<bool>(alone)) << i;
    if (alone)
      EXPECT_EQ(batch[i]["value"], Json::parse(*alone)) << i;
    else
      EXPECT_EQ(batch[i]["error"], alone.error()) << i;
  }
  // The loop only compares the two commands with each other and would pass if both were wrong in
  // the same way; these lines pin the actual outcomes.
  EXPECT_EQ(batch[1]["error"], "Metadata clip tidak tersedia.");
  EXPECT_EQ(batch[2]["error"], "Metadata clip berada di luar folder hasil Tarvoni.");
  EXPECT_EQ(batch[3]["value"]["output_dir"], fs::canonical(custom / "C").string());
  // An entry without metadataPath fails the whole call at decoding, unlike a file that cannot be
  // loaded, which only fills its own place.
  EXPECT_EQ(
      call(dispatcher, "load_clip_results_batch", {{"results", Json::array({{{"renderOutputDir", "/x"}}})}}).error(),
      "invalid args `results` for command `load_clip_results_batch`: missing field `metadataPath`");
}

TEST_F(ResultsCommandsTest, WindowCommandsAnswerWithoutWindows) {
  // This ID is refused by its form, before a window is attempted; the 32-digit one below passes
  // that check and gets as far as creation.
  EXPECT_EQ(call(dispatcher, "open_edit_workspace_window", {{"editorId", "x"}}).error(), "ID editor tidak valid.");
  // The recording handle shows no windows: creation is refused with its text. The refusal is
  // recorded for the page walk's stand-in host, whose results page then shows the editor in the
  // main window.
  auto refused = call(dispatcher, "open_edit_workspace_window", {{"editorId", "3f2504e04f8911d39a0c0305e82c3301"}});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Edit Workspace tidak dapat dibuka: ")) << refused.error();
  testing::expect_recorded_value(Json{{"error", refused.error()}}, "edit_workspace_window_refused");
  // Closing succeeds although no window was ever opened for this ID.
  EXPECT_TRUE(call(dispatcher, "close_edit_workspace_window", {{"editorId", "3f2504e04f8911d39a0c0305e82c3301"}}));
}

// A page cannot approve a folder by naming it: only the host's folder dialog approves. Before,
// each of these was approved and then read, rewritten and deleted through the result commands.
TEST_F(ResultsCommandsTest, ThePagesOwnApprovalIsRefused) {
  const fs::path data = *app::app_data_dir_path();
  for (const fs::path& folder : {home.home() / ".ssh", home.home() / ".config", home.home() / ".docker",
                                 home.home() / "Documents", home.home() / "Private", home.data(), data}) {
    SCOPED_TRACE(folder.string());
    // The folder and a valid metadata file really exist, so a refusal cannot be put down to a
    // missing path.
    fs::create_directories(folder);
    const fs::path metadata = folder / "Job" / "metadata.json";
    testing::write_text(metadata, Json{{"clips", Json::array()}}.dump());
    EXPECT_FALSE(call(dispatcher, "approve_output_folder", {{"path", folder.string()}}));
    EXPECT_FALSE(app::approved_folders().covers(metadata));
    auto deleted = call(dispatcher, "delete_job_artifacts",
                        {{"outputDir", (folder / "Job").string()},
                         {"sourceConfirmed", false},
                         {"resumeKey", "job-1"},
                         {"deleteCache", false}});
    // The delete call itself succeeds; the refusal shows only in output_removed and in the file
    // still being there.
    ASSERT_TRUE(deleted) << deleted.error();
    EXPECT_EQ(Json::parse(*deleted)["output_removed"], false) << *deleted;
    EXPECT_TRUE(fs::exists(metadata));
  }
  // covers() asks about one path at a time; the empty list also rules out an entry for some other
  // folder.
  EXPECT_TRUE(app::approved_folders().folders().empty());
}

// A render folder picked in the folder dialog serves its results: relinked and deleted.
TEST_F(ResultsCommandsTest, AFolderPickedInTheDialogServesItsResults) {
  const fs::path render = home.dir().make_dir("Picked Render Folder");
  const fs::path metadata = render / "Job" / "metadata.json";
  testing::write_text(metadata, Json{{"clips", Json::array()}}.dump());
  const fs::path source = home.root() / "source.mp4";
  testing::write_text(source, "v");
  const Json relink{{"metadataPath", metadata.string()}, {"sourcePath", source.string()}};
  // The identical request fails here and succeeds after approve(), so the approval alone makes the
  // difference.
  ASSERT_FALSE(call(dispatcher, "relink_clip_source", relink));

  ASSERT_TRUE(app::approved_folders().approve(render));
  EXPECT_TRUE(call(dispatcher, "relink_clip_source", relink));
  // Deletion comes last because it removes the Job folder, including the metadata that relinking
  // needs.
  auto deleted = call(dispatcher, "delete_job_artifacts",
                      {{"outputDir", (render / "Job").string()},
                       {"sourceConfirmed", false},
                       {"resumeKey", "job-2"},
                       {"deleteCache", false}});
  ASSERT_TRUE(deleted) << deleted.error();
  EXPECT_EQ(Json::parse(*deleted)["output_removed"], true) << *deleted;
  EXPECT_FALSE(fs::exists(render / "Job"));
}

// The opener is started, not waited for: the command answers while the default application is
// still busy, so the commands behind it in the queue are not held up.
TEST_F(ResultsCommandsTest, OpenDesktopPathAnswersWhileTheOpenerStillRuns) {
  const fs::path bin = home.dir().make_dir("slow-bin");
  const fs::path release = home.dir().path() / "release-opener";
  const fs::path done = home.dir().path() / "opener-done";
  // A `gio` that stays until the test releases it (or ten seconds have passed).
  testing::write_text(
      bin / "gio",
      "#!/bin/sh\nn=0\nwhile [ ! -e \"$OPENER_RELEASE\" ] && [ $n -lt 200 ]; do sleep 0.05; n=$((n+1)); done\n"
      ": > \"$OPENER_DONE\"\n");
  // The execute bit is needed for the script to be started through PATH.
  fs::permissions(bin / "gio", fs::perms::owner_all);
  testing::ScopedEnvironment env;
  env.set("PATH", bin.string() + ":" + std::getenv("PATH"));
  env.set("OPENER_RELEASE", release.string());
  env.set("OPENER_DONE", done.string());
  const fs::path folder = home.dir().make_dir("Shown");

  ASSERT_TRUE(call(dispatcher, "open_desktop_path", {{"path", folder.string()}, {"reveal", false}}));
  // The script writes this file only after its wait ends. A command that waited for it would
  // return after the script's 200 rounds with the file present, so the test would fail here and
  // not hang.
  EXPECT_FALSE(fs::exists(done)) << "the command waited for the opener";
  // The next command is answered at once too.
  EXPECT_TRUE(call(dispatcher, "get_disk_free_bytes", Json::object()));
  EXPECT_FALSE(fs::exists(done));

  testing::write_text(release, "");
  // Polls for at most 400 × 25 ms, or 10 seconds, and stops as soon as the script has finished.
  for (int i = 0; i < 400 && !fs::exists(done); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_TRUE(fs::exists(done));

  // A path that is gone never starts the opener; an opener that cannot start is reported.
  EXPECT_EQ(call(dispatcher, "open_desktop_path", {{"path", (folder / "gone").string()}, {"reveal", false}}).error(),
            "Lokasi tidak tersedia.");
  // PATH is replaced, not extended, so no opener can be found and the start itself fails with "no
  // such file".
  env.set("PATH", home.dir().make_dir("empty-bin").string());
  EXPECT_EQ(call(dispatcher, "open_desktop_path", {{"path", folder.string()}, {"reveal", false}}).error(),
            "Lokasi gagal dibuka: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace tarvoni::commands
