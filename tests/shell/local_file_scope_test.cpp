/*
 * Checks LocalFileScope, which decides what files may be served. Folders and single files are
 * granted through the constructor, allow_directory or allow_file; resolve() then gives a requested
 * file's real path and open() gives the opened file, or both give an error. The decision rests on
 * where a path really leads, so the fixture builds a small tree with links into and out of the
 * granted folder. Grants add up within one scope object.
 */
#include "shell/local_file_scope.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using tarvoni::shell::LocalFileScope;

namespace {

class LocalFileScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run at the same time out of each other's
    // folders; the removal below clears what an aborted run left under the same name.
    root = fs::temp_directory_path() / ("tarvoni-scope-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    // Folders come first, since the output stream in write() does not create them and would fail
    // without a word.
    fs::create_directories(root / "videos" / "Zedodavivir" / "clips");
    fs::create_directories(root / "videos" / "ZedodavivirOther");
    fs::create_directories(root / "documents");
    write(root / "videos" / "Zedodavivir" / "clips" / "a b.mp4");
    write(root / "videos" / "ZedodavivirOther" / "x.mp4");
    write(root / "documents" / "secret.txt");
    // The link's target comes first and the new link second: link-out.txt lies in the granted
    // folder but leads out of it, and link-in.mp4 below does the opposite.
    fs::create_symlink(root / "documents" / "secret.txt", root / "videos" / "Zedodavivir" / "link-out.txt");
    fs::create_symlink(root / "documents", root / "videos" / "Zedodavivir" / "folder-out");
    fs::create_symlink(root / "videos" / "Zedodavivir" / "clips" / "a b.mp4", root / "documents" / "link-in.mp4");
  }
  // remove_all deletes links themselves and does not follow them.
  void TearDown() override { fs::remove_all(root); }
  // The temporary stream closes at the end of the statement, so the four bytes are on disk when
  // write() returns.
  static void write(const fs::path& file) { std::ofstream(file) << "data"; }

  fs::path root;
};

TEST_F(LocalFileScopeTest, ServesOnlyRegularFilesWhoseRealPathIsInsideAnAllowedFolder) {
  LocalFileScope scope({root / "videos" / "Zedodavivir"});
  const fs::path inside = root / "videos" / "Zedodavivir" / "clips" / "a b.mp4";
  struct Case {
    fs::path requested;
    bool served;
  };
  const Case cases[] = {
      {inside, true},
      {root / "documents" / "link-in.mp4", true},  // a link from outside to a file inside
      {root / "documents" / "secret.txt", false},
      {root / "videos" / "ZedodavivirOther" / "x.mp4", false},  // a sibling sharing the prefix
      {root / "videos" / "Zedodavivir" / "clips" / ".." / ".." / ".." / "documents" / "secret.txt", false},
      {root / "videos" / "Zedodavivir" / "clips" / ".." / "clips" / "a b.mp4", false},  // ".." refused outright
      {root / "videos" / "Zedodavivir" / "link-out.txt", false},
      {root / "videos" / "Zedodavivir" / "folder-out" / "secret.txt", false},
      {root / "videos" / "Zedodavivir" / "clips", false},  // a folder is no file
      {root / "videos" / "Zedodavivir" / "missing.mp4", false},
      {"videos/Zedodavivir/clips/a b.mp4", false},  // relative
      {"", false},
  };
  for (const auto& c : cases) {
    auto resolved = scope.resolve(c.requested);
    EXPECT_EQ(resolved.has_value(), c.served) << c.requested;
    if (c.served && resolved) {
      // Both served cases lead to this one file. The expected path is made canonical too, because
      // the temporary folder may itself be reached through a link.
      EXPECT_EQ(*resolved, fs::canonical(inside));
    }
    if (!c.served && !resolved) {
      // The error repeats the path as it was asked for, not the place a link leads to.
      EXPECT_EQ(resolved.error(), "path not allowed on the configured scope: " + c.requested.string());
    }
  }
}

TEST_F(LocalFileScopeTest, GrowsAtRunTimeAndNeverShrinks) {
  LocalFileScope scope({root / "videos" / "Zedodavivir"});
  const fs::path secret = root / "documents" / "secret.txt";
  EXPECT_FALSE(scope.resolve(secret));
  ASSERT_TRUE(scope.allow_directory(root / "documents"));
  EXPECT_TRUE(scope.resolve(secret));
  ASSERT_TRUE(scope.allow_directory(root / "documents"));  // twice is once
  // The second grant of the same folder succeeds but adds no entry: one folder from the
  // constructor plus one makes 2.
  EXPECT_EQ(scope.folders().size(), 2u);
  EXPECT_TRUE(scope.resolve(root / "videos" / "Zedodavivir" / "clips" / "a b.mp4"));
}

TEST_F(LocalFileScopeTest, AFolderAllowedBeforeItExistsServesItsFilesOnceCreated) {
  LocalFileScope scope;
  const fs::path later = root / "later" / "renders";
  // Granting a folder does not require it to exist, unlike allow_file, which refuses a missing
  // file.
  ASSERT_TRUE(scope.allow_directory(later));
  fs::create_directories(later);
  write(later / "clip.mp4");
  EXPECT_TRUE(scope.resolve(later / "clip.mp4"));
}

TEST_F(LocalFileScopeTest, AnAllowedFolderReachedThroughALinkCoversItsRealFiles) {
  fs::create_symlink(root / "videos", root / "videos-link");
  // The folder is granted by its link name while the request uses the real name, so the grant has
  // to be compared by its real path too.
  LocalFileScope scope({root / "videos-link" / "Zedodavivir"});
  EXPECT_TRUE(scope.resolve(root / "videos" / "Zedodavivir" / "clips" / "a b.mp4"));
  EXPECT_FALSE(scope.resolve(root / "documents" / "secret.txt"));
}

// No fixture is needed, as these are refused for their form alone. A refused grant must leave no
// entry behind, which the empty list at the end shows.
TEST(LocalFileScopeRules, RefusesFoldersThatAreNotAbsoluteOrClimb) {
  LocalFileScope scope;
  EXPECT_FALSE(scope.allow_directory("relative/folder"));
  EXPECT_FALSE(scope.allow_directory(""));
  EXPECT_FALSE(scope.allow_directory("/home/user/../../etc"));
  EXPECT_TRUE(scope.folders().empty());
}

}  // namespace

namespace {

// One source file granted: that file is served (opened beneath its own folder), nothing beside it.
TEST_F(LocalFileScopeTest, ASingleGrantedFileIsServedAndNothingBesideIt) {
  LocalFileScope scope;
  const fs::path secret = root / "documents" / "secret.txt";
  write(root / "documents" / "beside.txt");
  EXPECT_FALSE(scope.allow_file(root / "documents"));  // a folder is no file
  EXPECT_FALSE(scope.allow_file(root / "documents" / "missing.txt"));
  ASSERT_TRUE(scope.allow_file(secret));
  auto opened = scope.open(secret);
  ASSERT_TRUE(opened) << opened.error();
  // Four is the length of the "data" that write() puts in each file.
  EXPECT_EQ(opened->size(), 4u);
  // This link lies beside the granted file but leads to a video that was not granted.
  EXPECT_TRUE(scope.open(root / "documents" / "link-in.mp4").has_value() == false);
  EXPECT_FALSE(scope.open(root / "documents" / "beside.txt"));
  // Reached through a link, the granted file is still that file.
  EXPECT_TRUE(scope.open(root / "videos" / "Zedodavivir" / "link-out.txt"));
}

TEST_F(LocalFileScopeTest, AConfiguredFileEntryAllowsThatFileAlone) {
  const fs::path secret = root / "documents" / "secret.txt";
  write(root / "documents" / "beside.txt");
  // The constructor takes files and folders in one list. Were the file entry treated as its
  // folder, beside.txt would open as well.
  LocalFileScope scope({root / "videos" / "Zedodavivir", secret});
  EXPECT_TRUE(scope.open(secret));
  EXPECT_FALSE(scope.open(root / "documents" / "beside.txt"));
  EXPECT_TRUE(scope.open(root / "videos" / "Zedodavivir" / "clips" / "a b.mp4"));
}

}  // namespace
