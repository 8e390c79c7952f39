// The helper script run for real by /bin/sh on a temporary installation: the happy path with its
// restart, a failure of the second file rolled back, an unsafe entry path, the cancel marker,
// paths with a quote, and the launcher refusing a changed script. With raised rights (the tests
// run as root, the requesting user is "nobody"): links the user planted in the staging folder
// reach nothing, and no work folder is left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include "core/hashing.hpp"
#include "platform/process.hpp"
#include "support/temp_home.hpp"
#include "updates/update_helper_script.hpp"

namespace tarvoni::updates {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

constexpr std::string_view kRestartProgram = "#!/bin/sh\nprintf 'restarted' > \"$(dirname \"$0\")/restart-marker\"\n";

struct Install {
  TempDir dir{"tarvoni-helper"};
  fs::path root;
  fs::path staging;
  std::vector<UpdateFile> files;

  explicit Install(std::string_view folder_name = "install") {
    root = dir.make_dir(folder_name);
    staging = dir.make_dir(std::string(folder_name) + "-staging/2.1.0");
  }
  void installed(std::string_view path, std::string_view bytes) const {
    write_text(root / path, bytes);
    fs::permissions(root / path, fs::perms::owner_all);
  }
  // A staged component and its entry.
  void stage(std::string_view path, std::string bytes) {
    write_text(staging / "payload" / path, bytes);
    files.push_back({.path = std::string(path), .sha256 = sha256_hex(bytes), .size = bytes.size()});
  }
  HelperScriptInput input(int pid) const {
    return {.pid_to_wait = pid,
            .install_root = root,
            .staging_root = staging,
            .files = files,
            .requesting_uid = ::getuid(),
            .requesting_gid = ::getgid()};
  }
  std::string log() const { return read_text(staging / "apply.log"); }
};

// The user an elevated run acts for ("nobody"): it owns the staging folder, the installation is root's.
constexpr uid_t kOtherUser = 65534;

// Prepares `install` for a helper run with raised rights on behalf of kOtherUser.
HelperScriptInput elevated_input(Install& install, int pid) {
  fs::permissions(install.dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  for (const auto& entry : fs::recursive_directory_iterator(install.staging.parent_path()))
    (void)::lchown(entry.path().c_str(), kOtherUser, kOtherUser);
  (void)::lchown(install.staging.parent_path().c_str(), kOtherUser, kOtherUser);
  HelperScriptInput input = install.input(pid);
  input.requesting_uid = kOtherUser;
  input.requesting_gid = kOtherUser;
  return input;
}

std::set<fs::path> elevated_work_folders() {
  std::set<fs::path> found;
  for (const auto& entry : fs::directory_iterator("/var/tmp"))
    if (entry.path().filename().string().starts_with("tarvoni-update.")) found.insert(entry.path());
  return found;
}

// No work folder is left but those that were there before (another run's may come and go meanwhile).
bool no_work_folder_left(const std::set<fs::path>& before) {
  for (int i = 0; i < 100; ++i) {
    if (std::ranges::includes(before, elevated_work_folders())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// A pid that belongs to no running process.
int ended_pid() {
  auto process = platform::start_process({.argv = {"true"}});
  const int pid = process->pid();
  (void)process->wait();
  return pid;
}

platform::ExitStatus run_helper(const HelperScriptInput& input) {
  const fs::path script = input.staging_root / std::string(kHelperScriptName);
  write_text(script, build_update_helper_script(input));
  auto process = platform::start_process({.argv = {"/bin/sh", script.string()}});
  return process->wait().value();
}

bool wait_for_file(const fs::path& file) {
  for (int i = 0; i < 100 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return fs::exists(file);
}

TEST(UpdateHelper, ReplacesEveryFileKeepsABackupAndRestartsTheProgram) {
  Install install;
  install.installed("bin/worker", "old worker");
  install.stage("tarvoni", std::string(kRestartProgram));
  install.stage("bin/worker", "new worker");
  install.stage("bin/ffprobe", "new ffprobe");  // a component the installation lacked

  EXPECT_EQ(run_helper(install.input(ended_pid())).code, 0);

  EXPECT_EQ(read_text(install.root / "bin/worker"), "new worker");
  EXPECT_EQ(read_text(install.root / "bin/ffprobe"), "new ffprobe");
  EXPECT_EQ(read_text(install.staging / "backup/bin/worker"), "old worker");
  EXPECT_EQ(read_text(install.staging / "helper-ready"), "ready");
  EXPECT_FALSE(fs::exists(install.root / "bin/worker.new"));
  ASSERT_TRUE(wait_for_file(install.root / "restart-marker"));
  EXPECT_NE(install.log().find(" Update helper started.\n"), std::string::npos);
  EXPECT_NE(install.log().find(" Update applied successfully.\n"), std::string::npos);
  // Local time with seven decimals and the offset.
  EXPECT_TRUE(std::regex_search(install.log(), std::regex(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{7}[+-]\d\d:\d\d )")));
}

TEST(UpdateHelper, AFailureOfALaterFileRestoresTheEarlierOnesAndRemovesAnAddedOne) {
  Install install;
  install.installed("tarvoni", std::string(kRestartProgram));
  install.stage("bin/ffprobe", "new ffprobe");  // new: removed again on rollback
  install.stage("tarvoni", std::string(kRestartProgram) + "# new\n");
  install.stage("bin/worker", "new worker");
  // The third target cannot be replaced: a folder stands where the file goes (the tests may run
  // as root, so permissions would not stop the helper).
  fs::create_directories(install.root / "bin/worker/keep");

  EXPECT_EQ(run_helper(install.input(ended_pid())).code, 1);

  EXPECT_EQ(read_text(install.root / "tarvoni"), kRestartProgram);
  EXPECT_FALSE(fs::exists(install.root / "bin/ffprobe"));
  EXPECT_TRUE(fs::exists(install.root / "bin/worker/keep"));
  EXPECT_FALSE(fs::exists(install.root / "bin/worker.new"));
  EXPECT_NE(install.log().find(" Update failed: Replace failed: bin/worker\n"), std::string::npos) << install.log();
  // The program was not running: it is started again, unchanged.
  EXPECT_TRUE(wait_for_file(install.root / "restart-marker"));
}

TEST(UpdateHelper, RefusesAnEntryPathOutsideTheInstallationBeforeAnyChange) {
  Install install;
  install.installed("tarvoni", std::string(kRestartProgram));
  install.stage("tarvoni", "new program");
  install.files.push_back({.path = "bin/../../x", .sha256 = sha256_hex("x"), .size = 1});

  EXPECT_EQ(run_helper(install.input(ended_pid())).code, 1);
  EXPECT_NE(install.log().find("Update failed: Unsafe update path: bin/../../x\n"), std::string::npos);
  EXPECT_EQ(read_text(install.root / "tarvoni"), kRestartProgram);
  EXPECT_FALSE(fs::exists(install.dir.path() / "x"));
}

TEST(UpdateHelper, StopsWithoutTouchingAnythingWhenTheProgramCancelledTheHandoff) {
  Install install;
  install.installed("tarvoni", std::string(kRestartProgram));
  install.stage("tarvoni", "new program");
  auto running = platform::start_process({.argv = {"sleep", "30"}, .kill_on_close = true});
  auto job = running->take_job_handle();
  write_text(install.staging / "helper-cancelled", "cancelled");

  EXPECT_EQ(run_helper(install.input(running->pid())).code, 1);
  EXPECT_NE(install.log().find("Update failed: Update handoff was cancelled before application shutdown.\n"),
            std::string::npos);
  EXPECT_EQ(read_text(install.root / "tarvoni"), kRestartProgram);
  // The program still runs: no second copy is started.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(install.root / "restart-marker"));
}

TEST(UpdateHelper, PathsWithAQuoteAndBlanksResolveToTheRightFiles) {
  Install install("it's my \"install\" $HOME");
  install.installed("tarvoni", "old");
  install.stage("tarvoni", std::string(kRestartProgram));

  EXPECT_EQ(run_helper(install.input(ended_pid())).code, 0);
  EXPECT_EQ(read_text(install.root / "tarvoni"), kRestartProgram);
  EXPECT_TRUE(wait_for_file(install.root / "restart-marker"));
  EXPECT_EQ(shell_quote("it's"), "'it'\\''s'");
}

TEST(UpdateHelper, AStagedFileChangedAfterTheCheckFailsBeforeTheInstallationChanges) {
  Install install;
  install.installed("tarvoni", std::string(kRestartProgram));
  install.stage("tarvoni", "new program");
  write_text(install.staging / "payload/tarvoni", "evil program");

  EXPECT_EQ(run_helper(install.input(ended_pid())).code, 1);
  EXPECT_NE(install.log().find("Update failed: Verification failed: tarvoni\n"), std::string::npos);
  EXPECT_EQ(read_text(install.root / "tarvoni"), kRestartProgram);
}

TEST(UpdateHelperElevated, LinksPlantedInTheStagingFolderReachNoFileOfRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act for another user";
  Install install;
  install.installed("tarvoni", std::string(kRestartProgram));
  const fs::path secret = install.dir.write_file("secret", "root only");
  fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
  // The payload entry names a root-only file whose digest the user knows.
  install.files.push_back({.path = "tarvoni", .sha256 = sha256_hex("root only"), .size = 9});
  fs::create_directories(install.staging / "payload");
  fs::create_symlink(secret, install.staging / "payload/tarvoni");
  // And the readiness marker points at the same file.
  fs::create_symlink(secret, install.staging / "helper-ready");
  const HelperScriptInput input = elevated_input(install, ended_pid());

  EXPECT_EQ(run_helper(input).code, 1);
  EXPECT_EQ(read_text(secret), "root only");
  EXPECT_EQ(read_text(install.root / "tarvoni"), kRestartProgram);
}

TEST(UpdateHelperElevated, ReadsThePayloadAsTheUserAndLeavesNoWorkFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act for another user";
  Install install;
  install.installed("tarvoni", "old");
  install.stage("tarvoni", "new program");
  const fs::path secret = install.dir.write_file("secret", "root only");
  fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
  install.files.push_back({.path = "bin/secret", .sha256 = sha256_hex("root only"), .size = 9});
  fs::create_directories(install.staging / "payload/bin");
  fs::create_symlink(secret, install.staging / "payload/bin/secret");
  const auto before = elevated_work_folders();

  EXPECT_EQ(run_helper(elevated_input(install, ended_pid())).code, 1);
  EXPECT_FALSE(fs::exists(install.root / "bin/secret"));
  EXPECT_EQ(read_text(install.root / "tarvoni"), "old");
  EXPECT_NE(install.log().find("Update failed: Verification failed: bin/secret\n"), std::string::npos) << install.log();
  EXPECT_TRUE(no_work_folder_left(before));

  // Without the planted entry the same update goes through, written by the user as "ready".
  install.files.pop_back();
  EXPECT_EQ(run_helper(elevated_input(install, ended_pid())).code, 0);
  EXPECT_EQ(read_text(install.root / "tarvoni"), "new program");
  struct stat ready {};
  ASSERT_EQ(::lstat((install.staging / "helper-ready").c_str(), &ready), 0);
  EXPECT_EQ(ready.st_uid, kOtherUser);
  EXPECT_NE(install.log().find(" Update applied successfully.\n"), std::string::npos) << install.log();
  EXPECT_TRUE(no_work_folder_left(before));
}

TEST(UpdateHelperLauncher, RunsTheScriptItWasGivenAndRefusesAChangedOne) {
  Install install;
  install.installed("tarvoni", "old");
  install.stage("tarvoni", std::string(kRestartProgram));
  const fs::path script = install.staging / std::string(kHelperScriptName);
  const std::string text = build_update_helper_script(install.input(ended_pid()));
  write_text(script, text);

  // Tampered after the digest was taken: nothing runs.
  write_text(script, text + "touch \"$install_root/tampered\"\n");
  auto refused = platform::start_process(
      {.argv = helper_launch_argv(script, sha256_hex(text), false), .stderr_mode = platform::Stdio::Pipe});
  auto error = refused->take_stderr()->read_to_end();
  EXPECT_EQ(refused->wait()->code, 1);
  EXPECT_EQ(*error, "Update helper verification failed.\n");
  EXPECT_FALSE(fs::exists(install.staging / "helper-ready"));
  EXPECT_EQ(read_text(install.root / "tarvoni"), "old");

  write_text(script, text);
  // Its private copy goes when the helper has ended.
  const fs::path private_root = install.dir.make_dir("launcher-tmp");
  auto accepted = platform::start_process({.argv = helper_launch_argv(script, sha256_hex(text), false),
                                           .environment = {{"TMPDIR", private_root.string()}}});
  EXPECT_EQ(accepted->wait()->code, 0);
  EXPECT_EQ(read_text(install.root / "tarvoni"), kRestartProgram);
  EXPECT_TRUE(fs::is_empty(private_root));
  EXPECT_EQ(helper_launch_argv(script, "d", true).front(), "pkexec");
}

}  // namespace
}  // namespace tarvoni::updates
