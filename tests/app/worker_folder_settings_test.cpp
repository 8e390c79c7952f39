/*
 * Checks how the yt-dlp options are adjusted before use and how the GPU runtime folder is put into
 * a child's environment. ytdlp_settings takes a JSON options object and sets or removes the update
 * folder and the browser profile, depending on the auto-update switch and on files in the data
 * folder. Options that are not an object come back unchanged.
 */
#include "app/worker_folder_settings.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "support/temp_home.hpp"

#include "support/fake_app_handle.hpp"

namespace tarvoni::app {
namespace {

namespace fs = std::filesystem;

// The folders this code derives from the temporary home.
fs::path app_data_of(const testing::TempHome& env) { return env.local_app_data() / "com.obrelu.zedodavivir"; }

struct YtDlpSettings : ::testing::Test {
  testing::TempHome env;
  testing::FakeAppHandle app;
  // Both expected paths are computed from env, so env has to be declared before them.
  std::string update_dir = (app_data_of(env) / "yt-dlp").string();
  std::string profile = (app_data_of(env) / "youtube-browser" / "chrome").string();

  void make_cookie_store() {
    // This file deep inside the profile, and not the profile folder itself, is what makes the
    // profile count as usable.
    const fs::path store = app_data_of(env) / "youtube-browser" / "chrome" / "Default" / "Network" / "Cookies";
    fs::create_directories(store.parent_path());
    std::ofstream(store) << "cookies";
  }
  Json run(const char* options) { return ytdlp_settings(app, Json::parse(options)); }
};

// Only the boolean false switches updates off, and then a given update folder is removed. The
// string "false" and the number 0 leave them on, and the folder is set to the app's own even when
// the caller named another.
TEST_F(YtDlpSettings, UpdateFolderFollowsTheAutoUpdateSwitch) {
  const struct {
    const char* options;
    Json expected;
  } cases[] = {
      {R"({})", {{"ytdlp_update_dir", update_dir}}},
      {R"({"yt_dlp_auto_update":false,"ytdlp_update_dir":"X"})", {{"yt_dlp_auto_update", false}}},
      {R"({"yt_dlp_auto_update":false,"clips":3})", {{"yt_dlp_auto_update", false}, {"clips", 3}}},
      {R"({"yt_dlp_auto_update":true,"ytdlp_update_dir":"X"})",
       {{"yt_dlp_auto_update", true}, {"ytdlp_update_dir", update_dir}}},
      {R"({"yt_dlp_auto_update":"false"})", {{"yt_dlp_auto_update", "false"}, {"ytdlp_update_dir", update_dir}}},
      {R"({"yt_dlp_auto_update":0})", {{"yt_dlp_auto_update", 0}, {"ytdlp_update_dir", update_dir}}},
      {R"({"youtube_session_profile":"mine"})",
       {{"youtube_session_profile", "mine"}, {"ytdlp_update_dir", update_dir}}},
      {R"([1,2])", Json::array({1, 2})},
      {R"(null)", nullptr},
      {R"("text")", "text"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.options), c.expected) << c.options;
  EXPECT_FALSE(fs::exists(app_data_of(env)));  // nothing is created
}

TEST_F(YtDlpSettings, BrowserProfileIsSetOnlyWhenItsCookieStoreExists) {
  // The profile folder alone is not enough, so the caller's "mine" survives until the cookie store
  // exists.
  fs::create_directories(profile);
  EXPECT_EQ(run(R"({"youtube_session_profile":"mine"})")["youtube_session_profile"], "mine");
  make_cookie_store();
  EXPECT_EQ(run(R"({"youtube_session_profile":"mine"})")["youtube_session_profile"], profile);
  // The profile is added even when the caller named none and updates are off; the two settings do
  // not depend on each other.
  EXPECT_EQ(run(R"({"yt_dlp_auto_update":false})"),
            (Json{{"yt_dlp_auto_update", false}, {"youtube_session_profile", profile}}));
  EXPECT_EQ(run("[]"), Json::array());
}

TEST_F(YtDlpSettings, UnresolvableDataFolderLeavesTheOptionsAlone) {
  for (const char* name : {"LOCALAPPDATA", "XDG_DATA_HOME", "HOME"}) env.environment().unset(name);
  // Without a data folder there is no path to put in, so the caller's own update folder is kept,
  // where it would otherwise be replaced.
  EXPECT_EQ(run(R"({"ytdlp_update_dir":"X","a":1})"), (Json{{"ytdlp_update_dir", "X"}, {"a", 1}}));
}

TEST(GpuRuntimeDir, SetsOrReplacesOnlyItsVariableAndReachesTheChild) {
  platform::ProcessOptions command;
  // The child prints both variables around a "|", so a single comparison shows what it really
  // received.
  command.argv = {"/bin/sh", "-c", "printf '%s|%s' \"$ZEDODAVIVIR_GPU_RUNTIME_DIR\" \"$OTHER\""};
  command.environment = {{"OTHER", "kept"}, {"ZEDODAVIVIR_GPU_RUNTIME_DIR", "/stale"}};
  gpu_runtime_dir(command, "/data/com.obrelu.zedodavivir");
  // The stale entry is replaced, not joined by a second one, so the size stays at 2 and OTHER
  // keeps its place at the front.
  ASSERT_EQ(command.environment.size(), 2u);
  EXPECT_EQ(command.environment[0], (std::pair<std::string, std::optional<std::string>>{"OTHER", "kept"}));

  auto output = platform::run_to_end(command);
  ASSERT_TRUE(output.has_value()) << output.error();
  EXPECT_EQ(output->stdout_bytes, "/data/com.obrelu.zedodavivir/gpu/runtime|kept");

  platform::ProcessOptions fresh;
  // With no entry to replace, one is added, and the path is built without the folder having to
  // exist.
  gpu_runtime_dir(fresh, "/missing/folder");
  ASSERT_EQ(fresh.environment.size(), 1u);
  EXPECT_EQ(fresh.environment[0].first, "ZEDODAVIVIR_GPU_RUNTIME_DIR");
  EXPECT_EQ(fresh.environment[0].second, "/missing/folder/gpu/runtime");
}

}  // namespace
}  // namespace tarvoni::app
