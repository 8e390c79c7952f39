/*
 * Checks that an opened folder can be asked about its entries without following links or leaving
 * it. Opening does follow a link to the folder itself, but names given afterwards are looked up as
 * direct entries. The fixture puts a folder beside an outside one, with links to a file in each,
 * so a followed link would show up as a wrong kind or as readable text.
 */
#include "platform/folder_handle.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/atomic_file.hpp"
#include "support/temp_home.hpp"

namespace tarvoni::platform {
namespace {

namespace fs = std::filesystem;
using Kind = FolderHandle::EntryKind;

class FolderHandleTest : public ::testing::Test {
 protected:
  FolderHandleTest() {
    fs::create_directories(folder / "sub");
    testing::write_text(folder / "clip.mp4", "video");
    testing::write_text(outside / "secret.txt", "secret");
    fs::create_symlink(outside / "secret.txt", folder / "link-out.mp4");
    fs::create_symlink(folder / "clip.mp4", folder / "link-in.mp4");
    fs::create_directory_symlink(folder, dir.path() / "folder-link");
  }
  testing::TempDir dir{"tarvoni-folder-handle"};
  fs::path folder = dir.path() / "Result";
  fs::path outside = dir.path() / "Outside";
};

TEST_F(FolderHandleTest, OpenedThroughALinkItNamesTheFolderItself) {
  auto opened = FolderHandle::open(dir.path() / "folder-link");
  ASSERT_TRUE(opened);
  auto named = opened->resolved_path();
  ASSERT_TRUE(named) << named.error().message();
  EXPECT_EQ(*named, fs::canonical(folder));

  // Compares the folder reached, not the spelling of the path: going into sub and back out still
  // matches. A file or a missing path answers false instead of failing.
  EXPECT_TRUE(opened->is_same_folder(folder));
  EXPECT_TRUE(opened->is_same_folder(folder / "sub" / ".."));
  EXPECT_FALSE(opened->is_same_folder(folder / "sub"));
  EXPECT_FALSE(opened->is_same_folder(folder / "clip.mp4"));
  EXPECT_FALSE(opened->is_same_folder(folder / "missing"));

  EXPECT_EQ(FolderHandle::open(folder / "clip.mp4").error(), std::errc::not_a_directory);
  EXPECT_EQ(FolderHandle::open(folder / "missing").error(), std::errc::no_such_file_or_directory);
}

// A name is looked at in this folder only: a link is reported and never followed, and a name
// that would walk elsewhere is not an entry.
TEST_F(FolderHandleTest, EntryKindsNeverFollowALinkNorLeaveTheFolder) {
  // The kind does not tell a folder from a file, and a link counts as a link even when its target
  // is in this folder. The last name would lead back to an existing clip, yet it is missing
  // because it is a path and not a single entry name.
  const struct {
    std::string name;
    Kind expected;
  } cases[] = {
      {"clip.mp4", Kind::other},
      {"sub", Kind::other},
      {"link-out.mp4", Kind::link},
      {"link-in.mp4", Kind::link},
      {"gone.mp4", Kind::missing},
      {"..", Kind::missing},
      {".", Kind::missing},
      {"", Kind::missing},
      {"../Outside/secret.txt", Kind::missing},
      {"sub/../clip.mp4", Kind::missing},
  };
  // Twice: the first look lists the folder, later ones answer from that list.
  auto opened = FolderHandle::open(folder);
  ASSERT_TRUE(opened);
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      auto kind = opened->entry_kind(c.name);
      ASSERT_TRUE(kind) << c.name;
      EXPECT_EQ(*kind, c.expected) << c.name << " (round " << round << ")";
    }
  }
}

TEST_F(FolderHandleTest, ReadsOnlyARegularFileOfThisFolder) {
  // Opening a fifo to read normally blocks until a writer comes, and none does here, so the
  // refusal has to come without such a wait.
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
  auto opened = FolderHandle::open(folder);
  ASSERT_TRUE(opened);
  auto text = opened->read_regular_file("clip.mp4", 100);
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, "video");

  const struct {
    std::string name;
    std::string expected;
  } refused[] = {
      {"link-out.mp4", std::string(kLinkRefused)},
      {"link-in.mp4", std::string(kLinkRefused)},
      {"fifo", std::string(kNotARegularFile)},
      {"../Outside/secret.txt", "No such file or directory (os error 2)"},
      {"gone.mp4", "No such file or directory (os error 2)"},
  };
  for (const auto& c : refused) {
    auto read = opened->read_regular_file(c.name, 100);
    ASSERT_FALSE(read) << c.name;
    EXPECT_EQ(read.error(), c.expected) << c.name;
  }
  // The file holds 5 bytes, so a limit of 2 gives an error naming that limit, not the first two
  // bytes.
  EXPECT_EQ(opened->read_regular_file("clip.mp4", 2).error(), file_too_large_text(2));
}

}  // namespace
}  // namespace tarvoni::platform
