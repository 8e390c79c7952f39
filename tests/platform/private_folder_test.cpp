#include "platform/private_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "support/temp_home.hpp"

namespace tarvoni::platform {
namespace {

namespace fs = std::filesystem;

// Each folder is new, private, and goes with everything in it; a link inside is removed, never
// followed, so what it points to outlives the folder.
TEST(PrivateFolder, NewPrivateFoldersThatGoWithoutFollowingLinks) {
  testing::TempDir parent("private-folder");
  const fs::path outside = parent.write_file("outside/keep.txt", "kept");
  std::set<fs::path> made;
  {
    auto first = PrivateFolder::make_in(parent.path(), "work-");
    auto second = PrivateFolder::make_in(parent.path(), "work-");
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(second) << second.error();
    for (const PrivateFolder* folder : {&*first, &*second}) {
      made.insert(folder->path());
      EXPECT_EQ(folder->path().parent_path(), parent.path());
      EXPECT_TRUE(folder->path().filename().string().starts_with("work-")) << folder->path();
      struct stat info {};
      ASSERT_EQ(::lstat(folder->path().c_str(), &info), 0);
      EXPECT_TRUE(S_ISDIR(info.st_mode));
      EXPECT_EQ(info.st_mode & 0777, 0700u) << folder->path();
    }
    EXPECT_EQ(made.size(), 2u);
    fs::create_symlink(outside, first->path() / "link.txt");
    fs::create_symlink(outside.parent_path(), first->path() / "linked-folder");
    testing::write_text(first->path() / "deeper" / "own.txt", "own");
    // A move hands the removal on: the moved-from value removes nothing.
    PrivateFolder moved = std::move(*first);
    EXPECT_TRUE(fs::exists(moved.path() / "deeper" / "own.txt"));
  }
  for (const auto& folder : made) EXPECT_FALSE(fs::exists(fs::symlink_status(folder))) << folder;
  EXPECT_EQ(testing::read_text(outside), "kept");

  auto missing = PrivateFolder::make_in(parent.path() / "missing", "work-");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

// The system's temporary folder is $TMPDIR when set.
TEST(PrivateFolder, TemporaryOnesGoInTheSystemsTemporaryFolder) {
  testing::TempDir parent("private-temp");
  testing::ScopedEnvironment environment;
  environment.set("TMPDIR", parent.path().string());
  EXPECT_EQ(system_temp_folder(), parent.path());
  auto folder = PrivateFolder::make_temporary("tarvoni-x-");
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(folder->path().parent_path(), parent.path());
}

}  // namespace
}  // namespace tarvoni::platform
