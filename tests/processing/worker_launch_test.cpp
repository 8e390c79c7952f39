/*
 * Builds small folder trees in a temporary directory and checks which worker command or tool path
 * the search picks from them. The search depends on the application's resource folder, on a
 * development flag and on the folder the search starts from, so the tests vary these three and the
 * files on disk. Two further tests cover the text made from an exit status and the rules that tell
 * video and audio files by name and file kind.
 */
#include "processing/worker_launch.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include "support/fake_app_handle.hpp"
#include "support/temp_home.hpp"

namespace tarvoni::processing {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Returns the first entry with that name from the environment list of the command, or nothing when
// the list has no such entry. It reads only this list, not the environment of the test process.
std::optional<std::string> variable(const platform::ProcessOptions& command, std::string_view name) {
  for (const auto& [key, value] : command.environment)
    if (key == name) return value;
  return std::nullopt;
}

class WorkerLaunchTest : public ::testing::Test {
 protected:
  // GoogleTest makes a new fixture object for each test, so each one starts with an empty resource
  // folder and files from one test cannot satisfy the search of another.
  void SetUp() override { app.resources = dir.make_dir("resources"); }
  TempDir dir;
  testing::FakeAppHandle app;
};

TEST_F(WorkerLaunchTest, InstalledWorkerInBinWinsOverTheResourceFolder) {
  dir.write_file("resources/bin/worker", "#!/bin/sh\n");
  dir.write_file("resources/worker", "#!/bin/sh\n");
  // The first field of WorkerSearch is the development flag and the second the folder to start
  // from, so only the resource folder counts here.
  auto worker = worker_command(app, WorkerSearch{false, {}});
  ASSERT_TRUE(worker);
  EXPECT_EQ(worker->command.argv, std::vector<std::string>{(app.resources / "bin" / "worker").string()});
  // No fonts folder was created, so the variable is derived from the resource folder without
  // depending on the fonts being there.
  EXPECT_EQ(variable(worker->command, kFontsDirVariable), (app.resources / "fonts").string());
  EXPECT_FALSE(worker->working_dir);
}

// The search has to test for a file, not just for an existing path, or the folder in bin would
// hide the real tool. For a tool found nowhere, resource_tool_or_name falls back to the bare name.
TEST_F(WorkerLaunchTest, AFolderNamedLikeTheToolIsPassedOver) {
  dir.make_dir("resources/bin/worker");
  dir.write_file("resources/worker", "#!/bin/sh\n");
  EXPECT_EQ(find_resource_tool(app, "worker", WorkerSearch{false, {}}), app.resources / "worker");
  EXPECT_EQ(resource_tool_or_name(app, "ffmpeg", WorkerSearch{false, {}}), "ffmpeg");
}

TEST_F(WorkerLaunchTest, DevelopmentFormOnlyInADevelopmentSearch) {
  const fs::path root = dir.make_dir("tree");
  dir.write_file("tree/worker/main.py", "");
  const fs::path host_folder = dir.make_dir("tree/native");
  dir.write_file("tree/native/bin/ffmpeg", "");

  // Started in the host project folder: its parent is the development root.
  auto development = worker_command(app, WorkerSearch{true, host_folder});
  ASSERT_TRUE(development);
  // The module name worker.main is resolved from the directory Python starts in, so this command
  // line works only together with the working directory checked next.
  EXPECT_EQ(development->command.argv, (std::vector<std::string>{"python3", "-m", "worker.main"}));
  EXPECT_EQ(development->working_dir, root);
  EXPECT_EQ(variable(development->command, kFontsDirVariable), (root / "src" / "assets" / "fonts").string());
  // This search starts at the root itself, while the one above started in the native folder below
  // it. Both starting points must lead to the same tree.
  EXPECT_EQ(find_resource_tool(app, "ffmpeg", WorkerSearch{true, root}), root / "native" / "bin" / "ffmpeg");

  // An installed build never looks there.
  auto installed = worker_command(app, WorkerSearch{false, host_folder});
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), "Internal worker is missing.");
  EXPECT_FALSE(find_resource_tool(app, "ffmpeg", WorkerSearch{false, root}));
}

TEST_F(WorkerLaunchTest, TheDefaultSearchFollowsTheBuildType) {
  dir.write_file("tree/worker/main.py", "");
  const fs::path before = fs::current_path();
  // The current directory belongs to the whole process. It is put back before the assertions,
  // because a failing ASSERT returns from the test at once.
  fs::current_path(dir.path() / "tree");
  auto worker = worker_command(app);
  fs::current_path(before);
  if constexpr (kDevelopmentBuild) {
    ASSERT_TRUE(worker);
    EXPECT_EQ(worker->command.argv.front(), "python3");
  } else {
    ASSERT_FALSE(worker);
    EXPECT_EQ(worker.error(), "Internal worker is missing.");
  }
}

TEST_F(WorkerLaunchTest, NoResourceFolderAndNoTreeMeansNoWorker) {
  app.resources.clear();
  // The development search is allowed here, but the temporary folder holds no worker/main.py, so
  // both ways of finding a worker come up empty.
  auto worker = worker_command(app, WorkerSearch{true, dir.path()});
  ASSERT_FALSE(worker);
  EXPECT_EQ(worker.error(), "Internal worker is missing.");
}

TEST(WorkerExitStatusText, DecimalHexadecimalAndSignal) {
  struct Case {
    platform::ExitStatus status;
    std::string text;
  };
  // Small codes are printed in decimal. 0xC0000005 does not fit a positive int and becomes
  // negative in the cast, yet the text must show it as the unsigned hexadecimal value.
  const std::vector<Case> cases = {
      {{0, std::nullopt}, "exit code: 0"},     {{1, std::nullopt}, "exit code: 1"},
      {{255, std::nullopt}, "exit code: 255"}, {{static_cast<int>(0xC0000005u), std::nullopt}, "exit code: 0xc0000005"},
      {{std::nullopt, 9}, "signal: 9"},
  };
  for (const auto& c : cases) EXPECT_EQ(worker_exit_status_text(c.status), c.text);
}

TEST(SourceTests, VideoAndAudioFiles) {
  TempDir dir;
  struct Case {
    std::string name;
    bool video;
    bool audio;
  };
  // Letter case in the extension does not matter. A name such as ".mp4" counts as having no
  // extension, as std::filesystem defines it, and the byte \xff checks that an extension that is
  // not valid UTF-8 gives a plain no.
  const std::vector<Case> cases = {
      {"a.mp4", true, false},       {"b.MP4", true, false},  {"c.WebM", true, false},  {"d.mkv", true, false},
      {"e.mp4.part", false, false}, {"noext", false, false}, {".mp4", false, false},   {"f.Flac", false, true},
      {"g.opus", false, true},      {"h.txt", false, false}, {"i.\xff", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each file gets the same text as content, so the answers can come only from the name and the
    // kind of file.
    const fs::path file = dir.write_file(c.name, "not really media");
    EXPECT_EQ(is_supported_video(file), c.video);
    EXPECT_EQ(is_supported_audio(file), c.audio);
  }
  EXPECT_FALSE(is_supported_video(dir.make_dir("folder.mp4")));
  EXPECT_FALSE(is_supported_video(dir.path() / "missing.mp4"));
  fs::create_symlink(dir.path() / "a.mp4", dir.path() / "link.bin");
  EXPECT_FALSE(is_supported_video(dir.path() / "link.bin"));  // the link's own name counts
  // The mirror case: the link has a video extension and leads to an existing text file, so it is
  // accepted whatever its target is called.
  fs::create_symlink(dir.path() / "h.txt", dir.path() / "link.mov");
  EXPECT_TRUE(is_supported_video(dir.path() / "link.mov"));
}

}  // namespace
}  // namespace tarvoni::processing
