// Free disk space, CPU times, program lookup on PATH and OS error texts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "platform/cpu_times.hpp"
#include "platform/disk_space.hpp"
#include "platform/path_search.hpp"
#include "support/temp_home.hpp"

namespace tarvoni::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(DiskSpace, FreeBytesOfTheVolumeOrTheErrorText) {
  TempDir dir;
  auto free = free_disk_space(dir.path());
  ASSERT_TRUE(free) << free.error();
  EXPECT_GT(*free, 0u);
  // The exact text is compared, so the error must carry both the system's message and its number;
  // ENOENT is 2 on Linux.
  EXPECT_EQ(free_disk_space(dir.path() / "missing").error(), "No such file or directory (os error 2)");
}

// Guest time is already contained in user and nice on Linux, so user is 100 + 20 = 120 without the
// 9 and 10. Idle is 4000 + 50 = 4050, and kernel includes idle: 300 + 6 + 7 + 4050 = 4363. The
// steal value 8 enters none of the three sums.
TEST(CpuTimes, ParsesTheFirstLineOfProcStat) {
  // user nice system idle iowait irq softirq steal guest guest_nice
  auto times = parse_proc_stat("cpu  100 20 300 4000 50 6 7 8 9 10\ncpu0 1 2 3 4 5 6 7 8 9 10\n");
  ASSERT_TRUE(times) << times.error();
  EXPECT_EQ(times->user, 120u);
  EXPECT_EQ(times->idle, 4050u);
  EXPECT_EQ(times->kernel, 300u + 6 + 7 + 4000 + 50);

  // Refused are empty text, a line for one core instead of the total, a field that is no number,
  // and a line with too few fields.
  for (const char* bad : {"", "cpu0 1 2 3 4 5 6 7\n", "cpu 1 2 three 4 5 6 7\n", "cpu 1 2 3\n"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_proc_stat(bad));
  }

  auto now = read_cpu_times();
  ASSERT_TRUE(now) << now.error();
  EXPECT_GE(now->kernel, now->idle);
  EXPECT_GT(now->kernel + now->user, 0u);
}

TEST(PathSearch, FindsTheFirstExecutableRegularFile) {
  TempDir dir;
  auto executable = [&](const fs::path& relative) {
    auto file = dir.write_file(relative, "#!/bin/sh\n");
    fs::permissions(file, fs::perms::owner_all);
    return file;
  };
  // Folder a holds a non-executable "plain" and a directory "folder", while b holds executables of
  // the same names, so a search that stops at the first matching name fails.
  const auto first = executable("a/tool");
  const auto second = executable("b/tool");
  dir.write_file("a/plain", "not executable");
  executable("b/plain");
  dir.make_dir("a/folder");
  executable("b/folder");
  const std::string a = (dir.path() / "a").string();
  const std::string b = (dir.path() / "b").string();
  const std::string path = a + ":" + b;

  struct Case {
    const char* name;
    std::string program;
    std::string path_value;
    std::optional<fs::path> found;
  };
  const std::vector<Case> cases = {
      {"first folder wins", "tool", path, first},
      {"order matters", "tool", b + ":" + a, second},
      {"non-executable skipped", "plain", path, dir.path() / "b" / "plain"},
      {"folder skipped", "folder", path, dir.path() / "b" / "folder"},
      {"empty entries skipped", "tool", "::" + b + ":", second},
      {"not found", "absent", path, std::nullopt},
      {"empty PATH", "tool", "", std::nullopt},
      {"a path is not looked up", "a/tool", dir.path().string(), std::nullopt},
      {"empty name", "", path, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(find_in_path(c.program, c.path_value), c.found);
  }

  testing::ScopedEnvironment env;
  // With one argument the search takes its folders from PATH, here b alone, so the tool in a
  // cannot be found.
  env.set("PATH", b);
  EXPECT_EQ(find_in_path("tool"), second);
}

}  // namespace
}  // namespace tarvoni::platform
