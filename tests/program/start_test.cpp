// The built program started where it cannot open a window: without a desktop session, and
// without HOME or any XDG variable. It says why, plainly, and the context is built all the same.
#include <gtest/gtest.h>

#include <string>

#include "platform/process.hpp"
#include "support/temp_home.hpp"

namespace tarvoni::program {
namespace {

platform::ProcessOptions program_without(std::vector<std::string> unset) {
  platform::ProcessOptions options;
  options.argv = {TARVONI_PROGRAM};
  for (auto& name : unset) options.environment.emplace_back(std::move(name), std::nullopt);
  return options;
}

TEST(ProgramStart, WithoutADesktopSessionSaysSoAndHowToTryIt) {
  testing::TempHome home;
  auto run = platform::run_to_end(program_without({"DISPLAY", "WAYLAND_DISPLAY"}));
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->status.text(), "exit code: 1");
  EXPECT_EQ(run->stderr_bytes,
            "error while running Tarvoni: Tarvoni needs a desktop session (no DISPLAY or WAYLAND_DISPLAY was "
            "found). To try it without one, run it under Xvfb: xvfb-run -a scripts/run-tarvoni\n");
}

// A desktop session that is named but cannot be reached gets the same plain words, not GTK's
// bare "cannot open display".
TEST(ProgramStart, AnUnreachableDisplayIsSaidPlainly) {
  testing::TempHome home;
  auto options = program_without({"WAYLAND_DISPLAY"});
  options.environment.emplace_back("DISPLAY", ":9999");
  options.environment.emplace_back("GDK_BACKEND", "x11");
  auto run = platform::run_to_end(options);
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->status.text(), "exit code: 1");
  EXPECT_NE(run->stderr_bytes.find("error while running Tarvoni: the desktop session cannot be reached (cannot "
                                   "open display :9999)"),
            std::string::npos)
      << run->stderr_bytes;
}

// `make run` goes through the start script: it says the same before touching anything.
TEST(ProgramStart, TheStartScriptWithoutADesktopSessionSaysHowToTryIt) {
  testing::TempHome home;
  platform::ProcessOptions options;
  options.argv = {std::string(TARVONI_SOURCE_DIR) + "/scripts/run-tarvoni", TARVONI_BUILD_DIR};
  options.environment = {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};
  auto run = platform::run_to_end(options);
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->status.text(), "exit code: 1");
  EXPECT_NE(run->stderr_bytes.find("Tarvoni needs a desktop session"), std::string::npos) << run->stderr_bytes;
  EXPECT_NE(run->stderr_bytes.find("xvfb-run -a scripts/run-tarvoni"), std::string::npos) << run->stderr_bytes;
  EXPECT_EQ(run->stderr_bytes.find("cannot open display"), std::string::npos) << run->stderr_bytes;
  EXPECT_FALSE(std::filesystem::exists(home.data() / "applications"));  // nothing registered
}

// Without the user's folders the context is still built; the program goes on to the next thing
// it needs (here the missing desktop) instead of failing on the folders.
TEST(ProgramStart, WithoutHomeOrXdgVariablesTheContextIsStillBuilt) {
  auto run = platform::run_to_end(
      program_without({"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_VIDEOS_DIR", "LOCALAPPDATA",
                       "PROGRAMFILES", "DISPLAY", "WAYLAND_DISPLAY"}));
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->status.text(), "exit code: 1");
  EXPECT_EQ(run->stderr_bytes.find("application context failed"), std::string::npos) << run->stderr_bytes;
  EXPECT_NE(run->stderr_bytes.find("error while running Tarvoni: Tarvoni needs a desktop session"), std::string::npos)
      << run->stderr_bytes;
}

}  // namespace
}  // namespace tarvoni::program
