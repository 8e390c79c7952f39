/*
 * Checks where the platform's folder lookups land for a given environment and user-dirs.dirs file.
 * A TempHome stands in for the user's home, and ScopedEnvironment or the TempHome's own
 * environment then changes single variables before a lookup is called. The lookups take no
 * arguments, so these process-wide variables and the files below the temporary home are their
 * input, and the arranging must come first. Results pass through one text form, which lets a table
 * compare found paths and errors alike.
 */
#include "platform/known_folders.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "support/temp_home.hpp"

namespace tarvoni::platform {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnvironment;
using testing::TempHome;

// Turns either outcome into text, so one string comparison covers both and a failed test prints
// the path or the message. The "error: " prefix keeps a message from passing as a path.
std::string show(const Result<fs::path>& result) {
  return result ? result->string() : "error: " + result.error().message();
}

TEST(KnownFolders, FollowTheTemporaryHome) {
  TempHome home;
  EXPECT_EQ(show(home_dir()), home.home().string());
  EXPECT_EQ(show(config_dir()), home.config().string());
  EXPECT_EQ(show(cache_dir()), home.cache().string());
  EXPECT_EQ(show(local_app_data_dir()), home.local_app_data().string());
  EXPECT_EQ(show(videos_dir()), home.videos().string());
  EXPECT_EQ(program_files_dir(), std::nullopt);
}

TEST(KnownFolders, FallbacksAndOverrides) {
  // One row is run as arrange, lookup, expected. The expected text is a function because the
  // temporary home's path is known only once the row's TempHome exists.
  struct Case {
    const char* name;
    std::function<void(TempHome&, ScopedEnvironment&)> arrange;
    std::function<Result<fs::path>()> lookup;
    std::function<std::string(const TempHome&)> expected;
  };
  // Builds an expectation relative to the temporary home: at(".cache") yields the home path
  // followed by /.cache.
  auto at = [](const char* relative) {
    return [relative](const TempHome& h) { return (h.home() / relative).string(); };
  };
  // Builds an arrange step that writes the given text as user-dirs.dirs in the default config
  // folder. The text is captured by value because the step runs long after this call has returned.
  auto user_dirs = [](std::string text) {
    return [text](TempHome& h, ScopedEnvironment&) { h.dir().write_file("home/.config/user-dirs.dirs", text); };
  };
  const std::vector<Case> cases = {
      {"LOCALAPPDATA wins", [](auto&, auto& env) { env.set("LOCALAPPDATA", "/srv/appdata"); },
       [] { return local_app_data_dir(); }, [](auto&) { return std::string("/srv/appdata"); }},
      {"XDG_DATA_HOME without LOCALAPPDATA",
       [](auto&, auto& env) {
         // Both variables matter here: LOCALAPPDATA is asked first, so leaving it set would hide
         // the XDG_DATA_HOME answer.
         env.unset("LOCALAPPDATA");
         env.set("XDG_DATA_HOME", "/srv/data");
       },
       [] { return local_app_data_dir(); }, [](auto&) { return std::string("/srv/data"); }},
      {"neither: ~/.local/share",
       [](auto&, auto& env) {
         env.unset("LOCALAPPDATA");
         env.unset("XDG_DATA_HOME");
       },
       [] { return local_app_data_dir(); }, at(".local/share")},
      {"relative XDG_CONFIG_HOME ignored", [](auto&, auto& env) { env.set("XDG_CONFIG_HOME", "relative/conf"); },
       [] { return config_dir(); }, at(".config")},
      {"empty XDG_CACHE_HOME ignored", [](auto&, auto& env) { env.set("XDG_CACHE_HOME", ""); },
       [] { return cache_dir(); }, at(".cache")},
      {"videos from the environment", [](auto&, auto& env) { env.set("XDG_VIDEOS_DIR", "/media/clips"); },
       [] { return videos_dir(); }, [](auto&) { return std::string("/media/clips"); }},
      {"videos renamed in user-dirs.dirs",
       user_dirs("XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_VIDEOS_DIR=\"$HOME/My Movies\"\n"),
       [] { return videos_dir(); }, at("My Movies")},
      {"videos as an absolute path", user_dirs("XDG_VIDEOS_DIR=\"/data/videos\"\n"), [] { return videos_dir(); },
       [](auto&) { return std::string("/data/videos"); }},
      {"commented and malformed lines skipped",
       user_dirs("# XDG_VIDEOS_DIR=\"$HOME/Nope\"\nXDG_VIDEOS_DIR=$HOME/Unquoted\nXDG_VIDEOS_DIR=\"relative\"\n"),
       [] { return videos_dir(); }, at("Videos")},
      {"the last assignment wins", user_dirs("XDG_VIDEOS_DIR=\"$HOME/A\"\nXDG_VIDEOS_DIR=\"$HOME/B\"\n"),
       [] { return videos_dir(); }, at("B")},
      {"no user-dirs.dirs", [](TempHome& h, auto&) { fs::remove(h.config() / "user-dirs.dirs"); },
       [] { return videos_dir(); }, at("Videos")},
      {"user-dirs.dirs read from XDG_CONFIG_HOME",
       [](TempHome& h, ScopedEnvironment& env) {
         // The file goes outside home/.config, while $HOME in its text still means the home
         // folder. The expected path is therefore Elsewhere below the home, not below the folder
         // holding the file.
         h.dir().write_file("elsewhere/user-dirs.dirs", "XDG_VIDEOS_DIR=\"$HOME/Elsewhere\"\n");
         env.set("XDG_CONFIG_HOME", (h.root() / "elsewhere").string());
       },
       [] { return videos_dir(); }, at("Elsewhere")},
      {"no HOME: home", [](auto&, auto& env) { env.unset("HOME"); }, [] { return home_dir(); },
       [](auto&) { return std::string("error: unknown path"); }},
      {"no HOME: videos", [](auto&, auto& env) { env.unset("HOME"); }, [] { return videos_dir(); },
       [](auto&) { return std::string("error: unknown path"); }},
      {"no HOME: config without XDG_CONFIG_HOME",
       [](auto&, auto& env) {
         env.unset("HOME");
         env.unset("XDG_CONFIG_HOME");
       },
       [] { return config_dir(); }, [](auto&) { return std::string("error: unknown path"); }},
      {"no HOME: LOCALAPPDATA still answers", [](auto&, auto& env) { env.unset("HOME"); },
       [] { return local_app_data_dir(); }, [](const TempHome& h) { return h.local_app_data().string(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new home and environment for each row keep one row's variables and files out of the next.
    // The environment is declared second, so it is destroyed first, while the home still exists.
    TempHome home;
    ScopedEnvironment env;
    c.arrange(home, env);
    EXPECT_EQ(show(c.lookup()), c.expected(home));
  }
}

// The file is read again only when it changed; each change is seen at the next look.
TEST(KnownFolders, TheVideosFolderFollowsEveryChangeOfUserDirs) {
  TempHome home;
  const fs::path file = home.config() / "user-dirs.dirs";
  // Film comes back after Rekaman, so an answer remembered from the first round would have to be
  // the right one again, not merely a different one.
  for (const char* folder : {"Film", "Rekaman", "Film", "Video Panjang"}) {
    home.dir().write_file("home/.config/user-dirs.dirs", std::string("XDG_VIDEOS_DIR=\"$HOME/") + folder + "\"\n");
    EXPECT_EQ(show(videos_dir()), (home.home() / folder).string());
    // The second look comes with the file untouched and must give the same answer as the first.
    EXPECT_EQ(show(videos_dir()), (home.home() / folder).string());
  }
  // With the file gone the lookup must drop the last folder it found and return to the default
  // one.
  fs::remove(file);
  EXPECT_EQ(show(videos_dir()), home.videos().string());
}

TEST(KnownFolders, ProgramFilesOnlyWhenSet) {
  TempHome home;
  home.environment().set("PROGRAMFILES", "/opt/programs");
  EXPECT_EQ(program_files_dir(), fs::path("/opt/programs"));
}

}  // namespace
}  // namespace tarvoni::platform
