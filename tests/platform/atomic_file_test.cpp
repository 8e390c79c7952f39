/*
 * Checks that writing a file replaces its content in one step: a reader finds the old content or
 * the new, and a failed write leaves the old. The tests write through a temporary file beside the
 * target, then look at the content, the permissions, links and any leftovers in the folder.
 * Failures are compared by their exact system error text. One test forks a child process, so that
 * a lowered file-size limit does not reach the others. The plain move and the whole-file read are
 * checked at the end.
 */
#include "platform/atomic_file.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_home.hpp"

namespace tarvoni::platform {
namespace {

namespace fs = std::filesystem;
using testing::read_text_file;
using testing::TempDir;

class AtomicFileTest : public ::testing::Test {
 protected:
  // Declared first because the two paths below are built from it, and members are initialised in
  // the order of their declaration.
  TempDir dir{"tarvoni-atomic"};
  fs::path target = dir.path() / "hook-queue.json";
  fs::path temp = dir.path() / "hook-queue.json.tmp";

  // Names in `folder` that look like a temporary file of ours ("<name>.<extension>.<random>").
  static std::vector<std::string> temporaries(const fs::path& folder, std::string_view extension = "tmp") {
    std::vector<std::string> names;
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception. The missing-folder case below relies on this.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
      const std::string name = entry.path().filename().string();
      // The dot on both sides matters: "secret.bin.partial" is not counted, while
      // "secret.bin.partial.x1" is.
      if (name.find("." + std::string(extension) + ".") != std::string::npos) names.push_back(name);
    }
    return names;
  }
};

TEST_F(AtomicFileTest, WritesNewAndReplacesOldContentLeavingNoTemporaryFile) {
  ASSERT_TRUE(write_file_atomic(target, "first"));
  EXPECT_EQ(read_text_file(target), "first");
  // The length is given because the text holds a NUL, at which a plain string would stop after
  // "second".
  const std::string binary("second\0\xff with NUL", 17);
  ASSERT_TRUE(write_file_atomic(target, binary));
  EXPECT_EQ(read_text_file(target), binary);
  ASSERT_TRUE(write_file_atomic(target, ""));
  EXPECT_EQ(read_text_file(target), "");
  EXPECT_FALSE(fs::exists(temp));
  // The target is the sole entry in the folder, so a leftover under any name would be noticed.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST_F(AtomicFileTest, UsesTheGivenTemporaryExtensionAndMode) {
  // Something already under the old fixed temporary name (here a link pointing elsewhere) is
  // neither followed nor removed: the temporary file has a name of its own.
  const auto elsewhere = dir.write_file("elsewhere", "untouched");
  fs::create_symlink(elsewhere, dir.path() / "secret.bin.partial");
  ASSERT_TRUE(write_file_atomic(dir.path() / "secret.bin", "key", "partial", 0600));
  EXPECT_EQ(read_text_file(dir.path() / "secret.bin"), "key");
  EXPECT_EQ(read_text_file(elsewhere), "untouched");
  EXPECT_TRUE(fs::is_symlink(dir.path() / "secret.bin.partial"));
  EXPECT_TRUE(temporaries(dir.path(), "partial").empty());
  struct stat info {};
  ASSERT_EQ(::stat((dir.path() / "secret.bin").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// A write that fails part-way (the file-size limit stands in for a full disk) keeps the old
// content and removes the temporary file. Done in a child so the limit stays there.
TEST_F(AtomicFileTest, AFailedWriteKeepsTheOldContent) {
  ASSERT_TRUE(write_file_atomic(target, "old content"));
  // The child's own checks would not reach the test report, so it sends its result back through
  // this pipe.
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // 100,000 bytes against a limit of 100 makes the write fail after it has begun. Ignoring
    // SIGXFSZ turns the failure into an error code; by default the signal would kill the child.
    rlimit limit{100, 100};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    auto written = write_file_atomic(target, std::string(100'000, 'n'));
    const std::string message = written ? "succeeded" : written.error();
    (void)!::write(report[1], message.data(), message.size());
    ::_exit(0);
  }
  ::close(report[1]);
  char buffer[256];
  // Waits for the child's message. The parent has closed its own write end, so a child that dies
  // silently gives 0 here instead of a hang.
  const ssize_t got = ::read(report[0], buffer, sizeof buffer);
  ::close(report[0]);
  ::waitpid(child, nullptr, 0);
  ASSERT_GT(got, 0);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(got)), "File too large (os error 27)");
  EXPECT_EQ(read_text_file(target), "old content");
  EXPECT_TRUE(temporaries(dir.path()).empty());
}

TEST_F(AtomicFileTest, FailuresAnswerTheSystemErrorText) {
  struct Case {
    const char* name;
    fs::path target;
    std::string message;
  };
  // The folder holds a file, so a replacement that removed the folder first would be seen by the
  // last check.
  const auto folder_target = dir.make_dir("occupied/hook-queue.json");
  dir.write_file("occupied/hook-queue.json/inside", "x");
  const std::vector<Case> cases = {
      {"missing folder", dir.path() / "missing" / "file.json", "No such file or directory (os error 2)"},
      {"target is a folder", folder_target, "Is a directory (os error 21)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto written = write_file_atomic(c.target, "data");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), c.message);
    EXPECT_TRUE(temporaries(c.target.parent_path()).empty());
  }
  EXPECT_TRUE(fs::is_directory(folder_target));
  EXPECT_EQ(read_text_file(folder_target / "inside"), "x");
}

// A configuration exported into a folder the user chose: the user's own files there are theirs.
TEST_F(AtomicFileTest, NeverTouchesAnExistingFileBesideTheTarget) {
  // The name a fixed ".tmp" scheme would pick. Three writes in a row show that none of them uses
  // it or cleans it up.
  const auto own = dir.write_file("hook-queue.json.tmp", "the user's own notes");
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(write_file_atomic(target, "content " + std::to_string(i)));
  EXPECT_EQ(read_text_file(own), "the user's own notes");
  EXPECT_EQ(read_text_file(target), "content 2");
  EXPECT_TRUE(temporaries(dir.path()).empty());
}

TEST_F(AtomicFileTest, WritesThroughALinkAndKeepsTheFilesMode) {
  struct stat info {};
  // An existing file keeps its permissions.
  const auto plain = dir.write_file("settings.json", "old");
  // Read and write for the owner plus read for the group is 0640. The write below names no mode,
  // so the new file has to take this one over.
  fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(write_file_atomic(plain, "new"));
  ASSERT_EQ(::stat(plain.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);

  // A link (relative, and a chain of two) stays a link; its final target gets the content.
  const auto real = dir.write_file("real/export.json", "old");
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
  // A relative link counts from the folder that holds it, not from the current directory, so the
  // writer must resolve it that way.
  fs::create_symlink("real/export.json", dir.path() / "middle.json");
  fs::create_symlink(dir.path() / "middle.json", dir.path() / "export.json");
  ASSERT_TRUE(write_file_atomic(dir.path() / "export.json", "exported"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "export.json"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "middle.json"));
  EXPECT_EQ(read_text_file(real), "exported");
  ASSERT_EQ(::stat(real.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Both folders are searched, since the temporary file could lie beside the link or beside the
  // real target.
  EXPECT_TRUE(temporaries(dir.path()).empty());
  EXPECT_TRUE(temporaries(dir.path() / "real").empty());

  // A dangling link creates the file it names.
  fs::create_symlink("real/new.json", dir.path() / "dangling.json");
  ASSERT_TRUE(write_file_atomic(dir.path() / "dangling.json", "fresh"));
  EXPECT_EQ(read_text_file(dir.path() / "real/new.json"), "fresh");

  // An explicit private mode is never widened by the existing file's.
  const auto wide = dir.write_file("wide.bin", "old");
  // This is 0604. The requested 0600 wins, so others lose their read access once the secret is
  // written.
  fs::permissions(wide, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  ASSERT_TRUE(write_file_atomic(wide, "secret", "tmp", 0600));
  ASSERT_EQ(::stat(wide.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(AtomicFileTest, ReplaceFileMovesOverAnExistingOrMissingTarget) {
  const auto source = dir.write_file("new.tmp", "new");
  dir.write_file("existing", "old");
  ASSERT_TRUE(replace_file(source, dir.path() / "existing"));
  EXPECT_EQ(read_text_file(dir.path() / "existing"), "new");
  // The source is moved, not copied, so its old name is gone afterwards.
  EXPECT_FALSE(fs::exists(source));

  dir.write_file("again.tmp", "moved");
  ASSERT_TRUE(replace_file(dir.path() / "again.tmp", dir.path() / "fresh"));
  EXPECT_EQ(read_text_file(dir.path() / "fresh"), "moved");

  // A missing source fails without touching the target, which still holds the content of the first
  // move.
  auto missing = replace_file(dir.path() / "absent", dir.path() / "existing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  EXPECT_EQ(read_text_file(dir.path() / "existing"), "new");
}

TEST_F(AtomicFileTest, ReadFile) {
  // Five bytes with a NUL, a byte that is not UTF-8 and a line end: the content must come back
  // without being cut or translated.
  const std::string bytes("a\0b\xff\n", 5);
  dir.write_file("data", bytes);
  auto read = read_file(dir.path() / "data");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, bytes);

  // Large enough to show that the whole content is returned and not just a first part.
  const std::string large(300'000, 'L');
  dir.write_file("large", large);
  EXPECT_EQ(read_file(dir.path() / "large"), large);

  EXPECT_EQ(read_file(dir.path() / "absent").error(), "No such file or directory (os error 2)");
  // On Linux a folder can be opened for reading and fails at the read itself, so that step has to
  // report its error too.
  EXPECT_EQ(read_file(dir.path()).error(), "Is a directory (os error 21)");
}

}  // namespace
}  // namespace tarvoni::platform
