// The program's own signal settings: under a file-size limit a write fails with its error and
// leaves no temporary file behind, instead of the program being killed half-way through it.
#include "program/start_checks.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/atomic_file.hpp"
#include "support/temp_home.hpp"

namespace tarvoni::program {
namespace {

// In a child process (the limit and the signal setting stay there): 0 when the write failed
// with "File too large" and left only what was there before.
int write_beyond_the_limit(const std::filesystem::path& folder, bool program_signals) {
  if (program_signals) set_program_signals();
  rlimit limit{4096, 4096};
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
  const auto target = folder / "report.json";
  auto written = platform::write_file_atomic(target, std::string(64 * 1024, 'x'));
  if (written) return 11;
  if (written.error() != "File too large (os error 27)") return 12;
  if (std::filesystem::exists(target)) return 13;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    (void)entry;
    return 14;  // a temporary file left behind
  }
  return 0;
}

int status_of_child(const std::filesystem::path& folder, bool program_signals) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(write_beyond_the_limit(folder, program_signals));
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

TEST(ProgramSignals, AFileSizeLimitMakesTheWriteFailInsteadOfKillingTheProgram) {
  testing::TempDir dir{"tarvoni-fsize"};
  const int status = status_of_child(dir.path(), true);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// What the setting changes: without it the same write kills the process.
TEST(ProgramSignals, WithoutTheSettingTheLimitKills) {
  testing::TempDir dir{"tarvoni-fsize"};
  const int status = status_of_child(dir.path(), false);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
}

}  // namespace
}  // namespace tarvoni::program
