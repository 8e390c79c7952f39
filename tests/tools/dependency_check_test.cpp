// The dependency check: what it finds among the resources, on PATH, in the data folder and in a
// development tree, and which folders it proves writable.
#include <gtest/gtest.h>

#include "tools/dependency_check.hpp"
#include "tools_fixture.hpp"

namespace tarvoni::tools::test {
namespace {

class DependencyCheckTest : public ToolsTest {
 protected:
  void SetUp() override {
    ToolsTest::SetUp();
    // With only the fake programs on PATH, an ffmpeg or ffprobe from the machine cannot change a
    // result.
    only_fake_programs();
  }
  // The development search is off unless a test asks for it, so the checkout the tests run from is
  // not taken for a worker. On failure the status is default-built and the test goes on.
  DependencyStatus check(const processing::WorkerSearch& search = {.development_form = false}) {
    auto status = check_dependencies(app, search);
    EXPECT_TRUE(status) << status.error();
    return status.value_or(DependencyStatus{});
  }
  // A link to a real executable is enough as a shipped tool. Linking a name that exists already
  // throws, so each tool is shipped once per test.
  void ship(const std::string& name) { fs::create_symlink("/bin/true", app.resources / "bin" / name); }
};

TEST_F(DependencyCheckTest, ResourcesFirstThenTheProgramOnPath) {
  programs.add("ffmpeg");
  // ffprobe is found but exits with 1, which counts as not available.
  programs.add("ffprobe", {.exit_code = 1});
  auto status = check();
  EXPECT_TRUE(status.worker);
  EXPECT_TRUE(status.ffmpeg);
  EXPECT_FALSE(status.ffprobe);
  EXPECT_EQ(programs.calls("ffmpeg"), (std::vector<std::vector<std::string>>{{"-version"}}));

  // Shipped tools are taken as they are: nothing is started.
  ship("ffmpeg");
  ship("ffprobe");
  status = check();
  EXPECT_TRUE(status.ffmpeg && status.ffprobe);
  // Still one call each, both from the first check.
  EXPECT_EQ(programs.calls("ffmpeg").size(), 1u);
  EXPECT_EQ(programs.calls("ffprobe").size(), 1u);

  fs::remove(app.resources / "bin" / "worker");
  fs::remove(app.resources / "bin" / "ffmpeg");
  fs::remove(programs.folder() / "ffmpeg");
  status = check();
  EXPECT_FALSE(status.worker);
  EXPECT_FALSE(status.ffmpeg);
}

TEST_F(DependencyCheckTest, SpeechModelNeedsOneEntry) {
  EXPECT_FALSE(check().speech_model);
  fs::create_directories(data_dir() / "models");
  EXPECT_FALSE(check().speech_model);
  // The check must leave nothing in models itself; otherwise its own trace would make the next
  // check pass.
  EXPECT_TRUE(fs::is_empty(data_dir() / "models"));
  fs::create_directories(data_dir() / "models" / "empty-sub-folder");
  EXPECT_TRUE(check().speech_model);
}

TEST_F(DependencyCheckTest, WritableFolders) {
  const fs::path output_root = home.videos() / "Zedodavivir";
  EXPECT_TRUE(check().writable_directories);
  EXPECT_TRUE(fs::is_directory(data_dir() / "temp"));
  EXPECT_TRUE(fs::is_directory(output_root));
  for (const fs::path& folder : {data_dir() / "temp", output_root})
    for (const auto& entry : fs::directory_iterator(folder))
      EXPECT_FALSE(entry.path().filename().string().starts_with(".write-test-")) << entry.path();

  // The temp folder cannot be written: the output root is then neither tested nor created.
  fs::remove_all(output_root);
  fs::remove_all(data_dir() / "temp");
  // A file in the folder's place stops the probe even for root, whom a read-only permission would
  // not stop.
  testing::write_text(data_dir() / "temp", "a file");
  EXPECT_FALSE(check().writable_directories);
  EXPECT_FALSE(fs::exists(output_root));
}

TEST_F(DependencyCheckTest, DevelopmentTreeOnlyInADevelopmentSearch) {
  fs::remove(app.resources / "bin" / "worker");
  const fs::path tree = home.dir().make_dir("checkout");
  testing::write_text(tree / "worker" / "main.py", "");
  // worker/main.py lies below the parent of this folder, so the search has to climb from its start
  // folder to find it.
  const fs::path inner = home.dir().make_dir("checkout/native");

  auto status = check({.development_form = true, .start_folder = inner});
  EXPECT_TRUE(status.worker);
  EXPECT_TRUE(status.development_mode);
  status = check({.development_form = false, .start_folder = inner});
  EXPECT_FALSE(status.worker);
  EXPECT_FALSE(status.development_mode);
  EXPECT_EQ(to_compact_json(status.to_json()),
            R"({"worker":false,"ffmpeg":false,"ffprobe":false,"speech_model":false,"writable_directories":true,)"
            R"("development_mode":false})");
}

}  // namespace
}  // namespace tarvoni::tools::test
