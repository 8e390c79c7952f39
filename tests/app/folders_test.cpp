#include "app/folders.hpp"

#include <cerrno>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "support/temp_home.hpp"

#include "core/os_error.hpp"

namespace tarvoni::app {
namespace {

namespace fs = std::filesystem;

// The folders this code derives from the temporary home.
fs::path app_data_of(const testing::TempHome& env) { return env.local_app_data() / "com.obrelu.zedodavivir"; }
fs::path scratch_of(const testing::TempHome& env) { return env.root() / "scratch"; }

TEST(FolderLayout, ResolvesEveryFolderWithoutCreatingIt) {
  testing::TempHome env;
  const fs::path data = app_data_of(env);
  const fs::path out = env.videos() / "Zedodavivir";
  const struct {
    const char* what;
    Result<fs::path> got;
    fs::path expected;
  } cases[] = {
      {"app data", app_data_dir_path(), data},
      {"legacy", legacy_data_dir_path(), env.local_app_data() / "com.zedodavivir.desktop"},
      {"cache", cache_dir(), data / "cache"},
      {"gpu runtime", gpu_runtime_dir_path(), data / "gpu" / "runtime"},
      {"yt-dlp", ytdlp_update_dir_path(), data / "yt-dlp"},
      {"marker", migration_marker_path(), data / "migration_v2_done"},
      {"browser profile", youtube_browser_profile_dir(), data / "youtube-browser" / "chrome"},
      {"output root", output_root_dir(), out},
      {"migration", migration_dir(), out / "_migration"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.got.has_value()) << c.what << ": " << c.got.error();
    EXPECT_EQ(*c.got, c.expected) << c.what;
  }
  EXPECT_FALSE(fs::exists(data));
  EXPECT_FALSE(fs::exists(out));

  // app_data_dir creates the folder with its parents.
  auto created = app_data_dir();
  ASSERT_TRUE(created.has_value()) << created.error();
  EXPECT_EQ(*created, data);
  EXPECT_TRUE(fs::is_directory(data));
}

TEST(FolderLayout, FollowsTheKnownFoldersAndPassesOnTheirFailure) {
  testing::TempHome env;
  env.environment().set("LOCALAPPDATA", (scratch_of(env) / "local").string());
  env.environment().set("XDG_VIDEOS_DIR", (scratch_of(env) / "Vids").string());
  EXPECT_EQ(app_data_dir_path().value(), scratch_of(env) / "local" / "com.obrelu.zedodavivir");
  EXPECT_EQ(legacy_data_dir_path().value(), scratch_of(env) / "local" / "com.zedodavivir.desktop");
  EXPECT_EQ(output_root_dir().value(), scratch_of(env) / "Vids" / "Zedodavivir");

  for (const char* name : {"LOCALAPPDATA", "XDG_DATA_HOME", "XDG_VIDEOS_DIR", "HOME"}) env.environment().unset(name);
  for (const auto& result : {app_data_dir_path(), app_data_dir(), legacy_data_dir_path(), cache_dir(),
                             output_root_dir(), youtube_browser_profile_dir()}) {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "unknown path");
  }
  EXPECT_FALSE(chrome_profile_cookie_paths().has_value());
}

TEST(FolderLayout, AppDataDirReportsTheSystemErrorWhenItCannotBeCreated) {
  testing::TempHome env;
  fs::create_directories(scratch_of(env));
  std::ofstream(scratch_of(env) / "a-file") << "x";
  env.environment().set("LOCALAPPDATA", (scratch_of(env) / "a-file").string());
  auto created = app_data_dir();
  ASSERT_FALSE(created.has_value());
  EXPECT_EQ(created.error(), os_error_text(ENOTDIR));
}

TEST(CreateDirAll, CreatesParentsAcceptsFoldersAndRefusesFilesInTheWay) {
  testing::TempHome env;
  const fs::path deep = scratch_of(env) / "a" / "b" / "c";
  EXPECT_TRUE(create_dir_all(deep).has_value());
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_TRUE(create_dir_all(deep).has_value());  // existing: no failure
  EXPECT_TRUE(create_dir_all(scratch_of(env) / "x" / "y" / "").has_value());
  EXPECT_TRUE(fs::is_directory(scratch_of(env) / "x" / "y"));

  std::ofstream(scratch_of(env) / "file") << "x";
  const struct {
    fs::path folder;
    int error;
  } failures[] = {
      {scratch_of(env) / "file", EEXIST},
      {scratch_of(env) / "file" / "below", ENOTDIR},
  };
  for (const auto& f : failures) {
    auto status = create_dir_all(f.folder);
    ASSERT_FALSE(status.has_value()) << f.folder;
    EXPECT_EQ(status.error(), os_error_text(f.error)) << f.folder;
  }
}

TEST(ChromeProfileCookiePaths, OnlyWhenTheCookieStoreIsARegularFile) {
  testing::TempHome env;
  const fs::path profile = app_data_of(env) / "youtube-browser" / "chrome";
  const fs::path store = profile / "Default" / "Network" / "Cookies";

  EXPECT_FALSE(chrome_profile_cookie_paths().has_value());  // no profile
  fs::create_directories(store.parent_path());
  EXPECT_FALSE(chrome_profile_cookie_paths().has_value());  // profile without a store
  fs::create_directory(store);
  EXPECT_FALSE(chrome_profile_cookie_paths().has_value());  // a folder is no store
  fs::remove(store);
  fs::create_symlink(scratch_of(env) / "missing", store);
  EXPECT_FALSE(chrome_profile_cookie_paths().has_value());  // dangling link
  fs::create_directories(scratch_of(env));
  std::ofstream(scratch_of(env) / "missing") << "cookies";
  EXPECT_EQ(chrome_profile_cookie_paths(), std::optional<fs::path>(profile));  // link to a file
  fs::remove(store);
  std::ofstream(store) << "cookies";
  EXPECT_EQ(chrome_profile_cookie_paths(), std::optional<fs::path>(profile));
}

}  // namespace
}  // namespace tarvoni::app
