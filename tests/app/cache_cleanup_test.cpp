/*
 * Checks how old folders are cleared from the application's cache, using a temporary home instead
 * of the user's own. A typical test builds folders below the cache, back-dates them against one
 * fixed moment, passes that same moment to the clean-up, and then compares the returned count with
 * what is left on disk. Creating an entry gives its parent folder a fresh time, so back-dating has
 * to come after the last creation. The tests pin down the retention limits, the exact cutoff, the
 * treatment of links, and folders that cannot be read in full.
 */
#include "app/cache_cleanup.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/fake_app_handle.hpp"
#include "support/temp_home.hpp"

namespace tarvoni::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Sets the last-write time of the path itself (a link keeps the time of its own).
void set_time(const fs::path& path, FileTime time) {
  // utimensat wants whole seconds and the nanoseconds left over. One nanosecond before second 1000
  // becomes 999 s and 999,999,999 ns, so the split loses nothing and the 1 ns cutoff case below
  // stays exact.
  const auto since_epoch = time.time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
  const timespec times[2] = {{seconds.count(), (since_epoch - seconds).count()},
                             {seconds.count(), (since_epoch - seconds).count()}};
  // Without AT_SYMLINK_NOFOLLOW a link would pass the new time on to its target. A failing ASSERT
  // leaves just this helper: the test is marked failed but runs on.
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Every entry below `root` and `root` itself get `time`, deepest first.
void age_tree(const fs::path& root, FileTime time) {
  std::vector<fs::path> paths{root};
  // symlink_status keeps a root that is itself a link from being walked. The iterator does not
  // enter linked folders by default either, so links below the root are aged but the contents of
  // their targets are not.
  if (fs::is_directory(fs::symlink_status(root)))
    for (const auto& entry : fs::recursive_directory_iterator(root)) paths.push_back(entry.path());
  // A parent's path is a prefix of its children's paths, so descending text order gives
  // "job/data.bin" before "job".
  std::sort(paths.begin(), paths.end(), [](const fs::path& a, const fs::path& b) { return a.string() > b.string(); });
  for (const auto& path : paths) set_time(path, time);
}

// Fixture with a temporary home and a fake application handle. Ages and cutoffs are both computed
// from now_, which is read once, so time passing during a test cannot move a folder across the
// limit.
class CacheCleanup : public testing::TempHomeTest {
 protected:
  fs::path cache() const { return home.local_app_data() / "com.obrelu.zedodavivir" / "cache"; }
  // Makes a cache folder holding one file, with both set to the given time. write_file takes a
  // path relative to the temporary root, hence the conversion. Ageing comes last because writing
  // data.bin stamps the folder with the current time.
  fs::path folder(const std::string& name, FileTime time) const {
    const auto path = cache() / name;
    home.dir().write_file(path.lexically_relative(home.root()) / "data.bin", "x");
    age_tree(path, time);
    return path;
  }

  const FileTime now_ = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
  testing::FakeAppHandle app;
};

TEST_F(CacheCleanup, EditMusicFolderIsInsideTheCacheAndNotCreated) {
  auto dir = edit_music_dir(app);
  ASSERT_TRUE(dir) << dir.error();
  EXPECT_EQ(*dir, cache() / "edit-music");
  EXPECT_FALSE(fs::exists(*dir));
}

TEST_F(CacheCleanup, MissingCacheOrDataFolderMessages) {
  // A cache that does not exist yet is a success with nothing removed, not an error.
  auto none = cleanup_cache(app, 7, now_);
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(*none, 0u);
  EXPECT_FALSE(fs::exists(cache())) << "the clean-up never creates the cache";

  // With these three variables gone there is nothing left to derive the data folder from, and both
  // functions must report that with the same text.
  for (const char* variable : {"LOCALAPPDATA", "XDG_DATA_HOME", "HOME"}) home.environment().unset(variable);
  EXPECT_EQ(cleanup_cache(app, 7, now_).error(), "unknown path");
  EXPECT_EQ(edit_music_dir(app).error(), "unknown path");
}

// A retention of 0 acts as 1 day: 36 hours is removed, 12 hours stays. A retention of 1000 acts as
// 365 days: 366 days is removed although it is below 1000, and 364 days stays.
TEST_F(CacheCleanup, RetentionIsClampedBetweenOneAnd365Days) {
  const struct {
    std::uint64_t retention;
    std::chrono::nanoseconds age;
    bool removed;
  } cases[] = {
      {0, 36h, true},          {0, 12h, false},          {1, 25h, true},
      {1, 23h, false},         {7, 8 * 24h, true},       {7, 6 * 24h, false},
      {1000, 366 * 24h, true}, {1000, 364 * 24h, false}, {365, 366 * 24h, true},
  };
  for (const auto& c : cases) {
    const auto path = folder("job", now_ - c.age);
    auto removed = cleanup_cache(app, c.retention, now_);
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_EQ(*removed, c.removed ? 1u : 0u) << c.retention << " days, age " << c.age.count();
    EXPECT_EQ(fs::exists(path), !c.removed);
    // The next row reuses the name "job" and expects a count of exactly 0 or 1, so a kept folder
    // must not survive into it.
    fs::remove_all(path);
  }
}

TEST_F(CacheCleanup, FolderTimeIsTheNewestWriteBelowItAndTheCutoffIsStrict) {
  const auto cutoff = now_ - 24h;
  const auto young_inside = folder("young-inside", now_ - 10 * 24h);
  set_time(young_inside / "data.bin", now_ - 1h);  // the folder itself stays old
  const auto nested = folder("nested", now_ - 10 * 24h);
  home.dir().write_file(nested.lexically_relative(home.root()) / "a" / "b" / "deep.txt", "d");
  // Adding "a/b/deep.txt" refreshed the folder times, so the tree is aged again before the one
  // deep file is made young.
  age_tree(nested, now_ - 10 * 24h);
  set_time(nested / "a" / "b" / "deep.txt", now_ - 2h);
  const auto at_cutoff = folder("at-cutoff", cutoff);
  const auto before_cutoff = folder("before-cutoff", cutoff - 1ns);
  const auto old = folder("old", now_ - 30 * 24h);
  const auto old_file = home.dir().write_file((cache() / "old-file.mp4").lexically_relative(home.root()), "video");
  set_time(old_file, now_ - 30 * 24h);

  auto removed = cleanup_cache(app, 1, now_);
  ASSERT_TRUE(removed) << removed.error();
  // The two are "before-cutoff", older by a single nanosecond, and "old". A folder whose time
  // equals the cutoff is kept.
  EXPECT_EQ(*removed, 2u);
  EXPECT_TRUE(fs::exists(young_inside / "data.bin"));
  EXPECT_TRUE(fs::exists(nested / "a" / "b" / "deep.txt"));
  EXPECT_TRUE(fs::exists(at_cutoff));
  EXPECT_FALSE(fs::exists(before_cutoff));
  EXPECT_FALSE(fs::exists(old));
  EXPECT_TRUE(fs::exists(old_file)) << "files lying in the cache folder stay";
}

TEST_F(CacheCleanup, LinksAreNeverFollowed) {
  const auto outside = home.dir().make_dir("elsewhere/old-project");
  home.dir().write_file("elsewhere/old-project/keep.txt", "mine");
  // The target is made old as well, so a clean-up that followed the links would find it due for
  // removal.
  age_tree(home.root() / "elsewhere", now_ - 100 * 24h);
  fs::create_directories(cache());

  // A link in the cache folder to an old folder outside: left alone, target untouched.
  fs::create_directory_symlink(outside, cache() / "linked");
  set_time(cache() / "linked", now_ - 100 * 24h);
  // An old folder holding a link to the outside folder: the folder and the link go, the target
  // keeps its content.
  const auto holder = folder("holder", now_ - 100 * 24h);
  fs::create_directory_symlink(outside, holder / "to-outside");
  age_tree(holder, now_ - 100 * 24h);

  auto removed = cleanup_cache(app, 30, now_);
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(*removed, 1u);
  EXPECT_TRUE(fs::is_symlink(cache() / "linked"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(holder)));
  EXPECT_EQ(testing::read_text_file(outside / "keep.txt"), "mine");

  // A link inside counts with its own time, not its target's.
  const auto young_link_holder = folder("young-link", now_ - 100 * 24h);
  fs::create_directory_symlink(outside, young_link_holder / "fresh-link");
  age_tree(young_link_holder, now_ - 100 * 24h);
  set_time(young_link_holder / "fresh-link", now_ - 1h);
  auto newest = newest_modified_time(young_link_holder);
  ASSERT_TRUE(newest) << newest.error();
  EXPECT_EQ(*newest, now_ - 1h);
  // The link is one hour old while its folder and its target are 100 days old, so the link's own
  // time alone keeps the folder.
  EXPECT_EQ(*cleanup_cache(app, 30, now_), 0u);
}

TEST_F(CacheCleanup, EditMusicGoesWhenItsFilesAreOld) {
  const auto music_dir = *edit_music_dir(app);
  home.dir().write_file(music_dir.lexically_relative(home.root()) / "intro.mp3", "mp3");
  age_tree(music_dir, now_ - 40 * 24h);
  EXPECT_EQ(*cleanup_cache(app, 30, now_), 1u);
  EXPECT_FALSE(fs::exists(music_dir));
}

TEST_F(CacheCleanup, NewestTimeOfMissingPathFails) {
  auto missing = newest_modified_time(cache() / "nothing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

// A folder whose content cannot be listed completely has no known time and must stay. Permissions
// do not stop root, so as root the clean-up runs in a child process as user "nobody".
TEST_F(CacheCleanup, FolderWithAnUnlistableSubFolderStays) {
  const auto locked = folder("locked", now_ - 100 * 24h);
  fs::create_directory(locked / "sub");
  home.dir().write_file((locked / "sub" / "hidden.txt").lexically_relative(home.root()), "h");
  // This has to happen while "sub" can still be listed, because age_tree walks into it.
  age_tree(locked, now_ - 100 * 24h);
  const auto plain = folder("plain", now_ - 100 * 24h);

  // Succeeds when exactly one folder went and it was "plain". It returns a bool so that the child
  // process below can turn the result into an exit code.
  auto run_cleanup = [&] {
    auto removed = cleanup_cache(app, 30, now_);
    return removed && *removed == 1 && fs::exists(locked / "sub") && !fs::exists(plain);
  };
  if (::geteuid() != 0) {
    fs::permissions(locked / "sub", fs::perms::none);
    EXPECT_TRUE(run_cleanup());
    // Access is given back so that the temporary tree can be listed and deleted afterwards.
    fs::permissions(locked / "sub", fs::perms::owner_all);
    return;
  }
  constexpr uid_t kNobody = 65534;
  // "nobody" can reach and change the cache, but not list "sub" (root's, mode 0700).
  for (auto path = cache(); path != home.root().parent_path(); path = path.parent_path())
    fs::permissions(path, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  for (const auto& entry : fs::recursive_directory_iterator(cache()))
    ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chown(cache().c_str(), kNobody, kNobody), 0);
  // The loop above gave "sub" to nobody too; handing it back to root with mode 0700 is what makes
  // it unlistable for the child.
  ASSERT_EQ(::chown((locked / "sub").c_str(), 0, 0), 0);
  fs::permissions(locked / "sub", fs::perms::owner_all);
  age_tree(locked, now_ - 100 * 24h);

  // The "fast" style forks and runs the statement directly, so the child sees the folders prepared
  // above. The re-executing style would start the test afresh with another home.
  GTEST_FLAG_SET(death_test_style, "fast");
  // The group is changed first, because after setuid the process may no longer have the right to
  // do it. Exit code 2 means the switch of user failed, 1 that the clean-up gave a wrong result.
  EXPECT_EXIT(
      {
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) std::_Exit(2);
        std::_Exit(run_cleanup() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(fs::exists(locked / "sub" / "hidden.txt"));
}

}  // namespace
}  // namespace tarvoni::app
