#include "app/cross_volume_move.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "core/os_error.hpp"
#include "support/temp_home.hpp"

namespace tarvoni::app {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::write_text;

using testing::TempDir;

// A small result folder: files at two depths, a link kept as a link, an old modification time.
void make_tree(const fs::path& root) {
  write_text(root / "metadata.json", R"({"title":"Talk"})");
  write_text(root / "filmstrip" / "f1.jpg", std::string(100000, 'x'));
  // The link text is relative, so it resolves inside whichever folder holds the tree, before and
  // after the move.
  fs::create_symlink("filmstrip/f1.jpg", root / "first-frame");
  // Set after the file is written, since writing would replace it. The seconds count from the file
  // clock's own epoch, which need not be 1970; check_tree builds the same value, so the comparison
  // holds anyway.
  fs::last_write_time(root / "metadata.json", fs::file_time_type(std::chrono::seconds(1'600'000'000)));
}

// The problems found in a moved copy of make_tree, or an empty text.
std::string check_tree(const fs::path& root) {
  // Problems are collected as text, such as "frame;link;", instead of being asserted here, so the
  // forked child below can use the check and answer with an exit code.
  std::string problems;
  if (read_text(root / "metadata.json") != R"({"title":"Talk"})") problems += "metadata;";
  if (read_text(root / "filmstrip" / "f1.jpg") != std::string(100000, 'x')) problems += "frame;";
  // The link test comes first because read_symlink throws on anything that is not a link. A copy
  // that followed the link would leave a regular file here and be reported.
  if (!fs::is_symlink(root / "first-frame") || fs::read_symlink(root / "first-frame") != "filmstrip/f1.jpg") {
    problems += "link;";
  }
  if (fs::last_write_time(root / "metadata.json") != fs::file_time_type(std::chrono::seconds(1'600'000'000))) {
    problems += "mtime;";
  }
  return problems;
}

// Touches nothing on disk and claims that the two paths lie on different file systems, which is
// the answer that makes move_path copy.
std::error_code always_cross_device(const fs::path&, const fs::path&) {
  return std::make_error_code(std::errc::cross_device_link);
}

// Directory order is unspecified, so the names are sorted for comparison. Hidden names are listed
// too, which is how a forgotten partial copy becomes visible.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  return names;
}

TEST(RenameNoReplace, NeverReplacesAnExistingEntry) {
  TempDir dir;
  write_text(dir.path() / "a.txt", "new");
  write_text(dir.path() / "b.txt", "keep");
  fs::create_directory(dir.path() / "folder");
  fs::create_directory(dir.path() / "empty");

  EXPECT_EQ(rename_no_replace(dir.path() / "a.txt", dir.path() / "b.txt"), std::errc::file_exists);
  EXPECT_EQ(read_text(dir.path() / "b.txt"), "keep");
  // Plain rename() would put a folder over an empty one.
  EXPECT_EQ(rename_no_replace(dir.path() / "folder", dir.path() / "empty"), std::errc::file_exists);
  EXPECT_TRUE(fs::exists(dir.path() / "folder"));

  // An error_code converts to false when there is no error, so EXPECT_FALSE means the rename
  // worked.
  EXPECT_FALSE(rename_no_replace(dir.path() / "a.txt", dir.path() / "c.txt"));
  EXPECT_EQ(read_text(dir.path() / "c.txt"), "new");
}

TEST(MovePath, AcrossVolumesCopiesThenRemovesTheOriginal) {
  TempDir dir;
  make_tree(dir.path() / "old" / "Talk");
  fs::create_directories(dir.path() / "new");
  // A partial copy left by an earlier attempt that crashed is replaced, not kept.
  write_text(dir.path() / "new" / ".Talk.tarvoni-partial" / "junk", "half");

  ASSERT_TRUE(move_path(dir.path() / "old" / "Talk", dir.path() / "new" / "Talk", always_cross_device));

  EXPECT_EQ(check_tree(dir.path() / "new" / "Talk"), "");
  EXPECT_FALSE(fs::exists(dir.path() / "new" / "Talk" / "junk"));
  // The finished copy must be the sole entry: the dot-named partial folder may not remain beside
  // it.
  EXPECT_EQ(names_in(dir.path() / "new"), std::vector<std::string>{"Talk"});
  EXPECT_TRUE(names_in(dir.path() / "old").empty());
}

TEST(MovePath, FailedCopyLeavesTheOriginalAndNoPartialCopy) {
  TempDir dir;
  const fs::path source = dir.path() / "old" / "Talk";
  make_tree(source);
  // A named pipe cannot be carried over by copying, so the copy fails after some files.
  ASSERT_EQ(::mkfifo((source / "zz-pipe").c_str(), 0600), 0);
  fs::create_directories(dir.path() / "new");

  auto moved = move_path(source, dir.path() / "new" / "Talk", always_cross_device);

  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error(), os_error_text(EOPNOTSUPP));
  // The copy failed part-way, so the original must not have lost anything: removal has to wait
  // until the whole copy has succeeded.
  EXPECT_EQ(check_tree(source), "");
  EXPECT_TRUE(names_in(dir.path() / "new").empty());
}

TEST(MovePath, TargetThatAppearedIsNeverReplaced) {
  TempDir dir;
  write_text(dir.path() / "old" / "notes.txt", "old");
  write_text(dir.path() / "new" / "notes.txt", "someone else's");

  // The first function reports the existing target itself. The second sends move_path down the
  // copy route, which must notice the target on its own. Both files stay unchanged, so the second
  // round starts from the same state.
  for (const RenameFunction& rename : {RenameFunction(rename_no_replace), RenameFunction(always_cross_device)}) {
    auto moved = move_path(dir.path() / "old" / "notes.txt", dir.path() / "new" / "notes.txt", rename);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error(), os_error_text(EEXIST));
    EXPECT_EQ(read_text(dir.path() / "old" / "notes.txt"), "old");
    EXPECT_EQ(read_text(dir.path() / "new" / "notes.txt"), "someone else's");
    EXPECT_EQ(names_in(dir.path() / "new"), std::vector<std::string>{"notes.txt"});
  }
}

TEST(MovePath, OtherRenameFailuresAreReportedWithoutCopying) {
  TempDir dir;
  write_text(dir.path() / "old" / "a.txt", "a");
  fs::create_directories(dir.path() / "new");
  // Just the cross-device error may lead to copying. Any other one, here EACCES, is passed on to
  // the caller with nothing created at the target.
  auto denied = [](const fs::path&, const fs::path&) { return std::make_error_code(std::errc::permission_denied); };
  auto moved = move_path(dir.path() / "old" / "a.txt", dir.path() / "new" / "a.txt", denied);
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error(), os_error_text(EACCES));
  EXPECT_TRUE(fs::exists(dir.path() / "old" / "a.txt"));
  EXPECT_TRUE(names_in(dir.path() / "new").empty());
}

// A real second file system: a tmpfs mounted in a private mount namespace of a child process, so
// the plain rename fails with EXDEV. Skipped where namespaces or mounts are not allowed.
TEST(MovePath, MovesOntoAnotherMountedFileSystem) {
  TempDir dir;
  const fs::path source = dir.path() / "videos" / "Talk";
  const fs::path volume = dir.path() / "volume";
  make_tree(source);
  fs::create_directories(volume);

  // The mount is made in a child so that the test process keeps its own view of the file systems.
  // The child reports by exit code: 77 for an environment that does not allow the setup, 2 to 5
  // for the step that went wrong.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0) ::_exit(77);
    // Mounts may be shared between namespaces; making them private first keeps the tmpfs from
    // spreading back to the parent's namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(77);
    if (::mount("tmpfs", volume.c_str(), "tmpfs", 0, "size=16m") != 0) ::_exit(77);
    const fs::path target = volume / "cache" / "Talk";
    fs::create_directories(target.parent_path());
    // Confirms that the setup really crosses file systems. If this rename worked, the move below
    // would never reach the copy route.
    if (rename_no_replace(source, target) != std::errc::cross_device_link) ::_exit(2);
    if (!move_path(source, target)) ::_exit(3);
    // The tmpfs is visible just in the child's namespace and vanishes with it, so the copy has to
    // be checked before the child exits.
    if (!check_tree(target).empty()) ::_exit(4);
    if (names_in(target.parent_path()) != std::vector<std::string>{"Talk"}) ::_exit(5);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // WEXITSTATUS has a meaning only after a normal exit, so a child killed by a signal is caught
  // first.
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private mount namespace with tmpfs here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The original is gone from its own volume, with nothing left behind.
  EXPECT_TRUE(names_in(dir.path() / "videos").empty());
}

}  // namespace
}  // namespace tarvoni::app
