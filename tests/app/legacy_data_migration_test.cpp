#include "app/legacy_data_migration.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>
#include <sstream>

#include "core/os_error.hpp"
#include "support/temp_home.hpp"

namespace tarvoni::app {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::write_text;

// Every entry below `root` as "relative path" (folders end with "/", links with " -> target",
// files with "=" and their content), sorted: a whole tree in one comparable text.
std::vector<std::string> tree(const fs::path& root) {
  std::vector<std::string> lines;
  if (!fs::exists(fs::symlink_status(root))) return lines;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = it->path().lexically_relative(root).string();
    if (it->is_symlink()) {
      lines.push_back(rel + " -> " + fs::read_symlink(it->path()).string());
    } else if (it->is_directory()) {
      lines.push_back(rel + "/");
    } else {
      lines.push_back(rel + "=" + read_text(it->path()));
    }
  }
  std::ranges::sort(lines);
  return lines;
}

class LegacyDataMigration : public ::testing::Test {
 protected:
  void SetUp() override {
    local_ = temp_.path();
    current_ = local_ / "com.obrelu.zedodavivir";
    legacy_ = local_ / "com.zedodavivir.desktop";
  }
  testing::TempDir temp_{"tarvoni-legacy"};
  fs::path local_, current_, legacy_;
};

TEST_F(LegacyDataMigration, NoLegacyFolderDoesNothing) {
  ASSERT_TRUE(migrate_legacy_data_dir(current_));
  EXPECT_FALSE(fs::exists(current_));
  write_text(current_ / "a.json", "mine");
  ASSERT_TRUE(migrate_legacy_data_dir(current_));
  EXPECT_EQ(tree(local_), (std::vector<std::string>{"com.obrelu.zedodavivir/", "com.obrelu.zedodavivir/a.json=mine"}));
}

TEST_F(LegacyDataMigration, LegacyFolderAloneIsRenamedIntoPlace) {
  write_text(legacy_ / "hook-queue.json", "queue");
  write_text(legacy_ / "cache" / "edit-music" / "song.mp3", "song");
  const auto before = tree(legacy_);

  ASSERT_TRUE(migrate_legacy_data_dir(current_));

  EXPECT_FALSE(fs::exists(legacy_));
  EXPECT_EQ(tree(current_), before);
}

TEST_F(LegacyDataMigration, ClashingNamesStayInTheLegacyFolderAndNothingIsOverwritten) {
  write_text(legacy_ / "a.json", "legacy a");
  write_text(legacy_ / "sub" / "b.json", "legacy b");
  write_text(legacy_ / "shared" / "old-only.txt", "old only");
  write_text(legacy_ / "shared" / "both.txt", "legacy both");
  write_text(current_ / "a.json", "current a");
  write_text(current_ / "shared" / "both.txt", "current both");

  ASSERT_TRUE(migrate_legacy_data_dir(current_));

  EXPECT_EQ(tree(current_), (std::vector<std::string>{"a.json=current a", "shared/", "shared/both.txt=current both",
                                                      "shared/old-only.txt=old only", "sub/", "sub/b.json=legacy b"}));
  EXPECT_EQ(tree(legacy_), (std::vector<std::string>{"a.json=legacy a", "shared/", "shared/both.txt=legacy both"}));

  // Every later start repeats the check and changes nothing.
  const auto current_after = tree(current_);
  const auto legacy_after = tree(legacy_);
  ASSERT_TRUE(migrate_legacy_data_dir(current_));
  EXPECT_EQ(tree(current_), current_after);
  EXPECT_EQ(tree(legacy_), legacy_after);
}

TEST_F(LegacyDataMigration, LinksAreNeitherFollowedNorMoved) {
  write_text(local_ / "elsewhere" / "secret.txt", "outside");
  write_text(legacy_ / "settings.json", "s");
  fs::create_directories(current_);
  fs::create_directory_symlink(local_ / "elsewhere", legacy_ / "linked-folder");

  ASSERT_TRUE(migrate_legacy_data_dir(current_));

  EXPECT_EQ(tree(current_), std::vector<std::string>{"settings.json=s"});
  EXPECT_EQ(tree(legacy_), std::vector<std::string>{"linked-folder -> " + (local_ / "elsewhere").string()});
  EXPECT_EQ(read_text(local_ / "elsewhere" / "secret.txt"), "outside");
}

TEST_F(LegacyDataMigration, EmptiedLegacyFolderIsRemoved) {
  write_text(legacy_ / "a.json", "a");
  write_text(legacy_ / "sub" / "b.json", "b");
  write_text(current_ / "sub" / "c.json", "c");

  ASSERT_TRUE(migrate_legacy_data_dir(current_));

  EXPECT_FALSE(fs::exists(legacy_));
  EXPECT_EQ(tree(current_), (std::vector<std::string>{"a.json=a", "sub/", "sub/b.json=b", "sub/c.json=c"}));
}

TEST_F(LegacyDataMigration, CurrentFolderThatIsAFileFailsWithTheSystemText) {
  write_text(legacy_ / "a.json", "a");
  write_text(current_, "not a folder");

  auto migrated = migrate_legacy_data_dir(current_);

  ASSERT_FALSE(migrated);
  EXPECT_EQ(migrated.error(), os_error_text(EEXIST));
  EXPECT_EQ(tree(legacy_), std::vector<std::string>{"a.json=a"});
}

}  // namespace
}  // namespace tarvoni::app
