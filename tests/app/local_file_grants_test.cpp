#include "app/local_file_grants.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_home.hpp"

namespace tarvoni::app {
namespace {

namespace fs = std::filesystem;

// A page names folders (a render folder of a job); only the output root and what the user
// approved may join the scope. Before, `start_job` with renderOutputDir "~/.ssh" put the keys in.
TEST(LocalFileGrants, OnlyTheOutputRootAndApprovedFoldersJoinTheScope) {
  testing::TempDir dir{"tarvoni-grants"};
  const fs::path home = fs::canonical(dir.make_dir("home"));
  const fs::path root = dir.make_dir("home/Videos/Zedodavivir");
  const fs::path chosen = dir.make_dir("home/Renders");
  dir.make_dir("home/.ssh");
  dir.make_dir("home/Other");
  ApprovedFolders approved(dir.path() / "approved-folders.json", fs::canonical(root));
  ASSERT_TRUE(approved.approve(chosen));

  const struct {
    fs::path folder;
    bool allowed;
  } cases[] = {
      {fs::canonical(root), true},
      {fs::canonical(root) / "GPU" / "podcast", true},  // below the root, not made yet
      {fs::canonical(chosen), true},
      {fs::canonical(chosen) / "day 1", true},
      {home / ".ssh", false},
      {home / "Other", false},
      {home, false},
      {"/etc", false},
      {"/", false},
      {"relative/folder", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto checked = check_scope_folder(approved, c.folder);
    EXPECT_EQ(checked.has_value(), c.allowed) << c.folder;
    if (!c.allowed && !checked) {
      EXPECT_EQ(checked.error(), kScopeFolderNotApproved);
    }
  }
}

}  // namespace
}  // namespace tarvoni::app
