#include "app/approved_folders.hpp"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "app/folders.hpp"
#include "support/recorded_output.hpp"
#include "support/temp_home.hpp"

namespace tarvoni::app {
namespace {

namespace fs = std::filesystem;

TEST(IsProtectedFolder, HomeAndSystemFoldersAreNeverApproved) {
  const fs::path home = "/home/ana";
  const struct {
    const char* folder;
    bool expected;
  } cases[] = {
      {"/", true},
      {"/home", true},
      {"/tmp", true},
      {"/mnt", true},
      {"/home/ana", true},
      {"/usr/share/videos", true},
      {"/etc/cron.d", true},
      {"/var/tmp/clips", true},
      {"/run/user/1000", true},
      {"/home/ana/Videos/Klip", false},
      {"/home/bob/clips", false},
      {"/mnt/usb/clips", false},
      {"/media/ana/USB", false},
      {"/run/media/ana/USB", false},
      {"/tmp/render", false},
      {"relative/folder", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_protected_folder(c.folder, home), c.expected) << c.folder;
  // Someone whose home is /root may still keep results below it.
  EXPECT_FALSE(is_protected_folder("/root/clips", "/root"));
  EXPECT_TRUE(is_protected_folder("/root", "/root"));
}

class ApprovedFoldersTest : public testing::TempHomeTest {
 protected:
  fs::path store() const { return home.data() / "com.obrelu.zedodavivir" / kApprovedFoldersFileName; }
  fs::path default_root() const { return home.videos() / "Zedodavivir"; }
  fs::path make(const fs::path& relative) const { return home.dir().make_dir(relative); }
};

TEST_F(ApprovedFoldersTest, DefaultRootIsApprovedEvenBeforeItExists) {
  ApprovedFolders list(store(), default_root());
  EXPECT_TRUE(list.covers(default_root() / "Job" / "metadata.json"));
  EXPECT_TRUE(list.covers(default_root()));
  EXPECT_FALSE(list.covers(home.videos() / "Zedodavivir2" / "metadata.json"));
  EXPECT_FALSE(list.covers(home.videos()));
  EXPECT_FALSE(list.covers("relative/Zedodavivir"));
}

TEST_F(ApprovedFoldersTest, ApprovedFolderIsKeptAcrossRestarts) {
  const fs::path chosen = make("external/Render");
  {
    ApprovedFolders list(store(), default_root());
    EXPECT_FALSE(list.covers(chosen / "Job"));
    ASSERT_TRUE(list.approve(chosen));
    EXPECT_TRUE(list.covers(chosen / "Job" / "metadata.json"));
    EXPECT_FALSE(list.covers(home.root() / "external" / "Render2"));
  }
  ApprovedFolders reopened(store(), default_root());
  EXPECT_TRUE(reopened.covers(chosen / "Job" / "metadata.json"));
  EXPECT_EQ(reopened.folders(), std::vector<fs::path>{chosen});
  struct stat info {};
  ASSERT_EQ(::stat(store().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(ApprovedFoldersTest, ApprovingStoresTheLinkTarget) {
  const fs::path target = make("real/Render");
  fs::create_directory_symlink(target, home.root() / "link");
  ApprovedFolders list(store(), default_root());
  ASSERT_TRUE(list.approve(home.root() / "link"));
  EXPECT_EQ(list.folders(), std::vector<fs::path>{target});
  EXPECT_TRUE(list.covers(target / "Job"));
  // Only canonical paths are asked about; the link's own spelling is not approved.
  EXPECT_FALSE(list.covers(home.root() / "link" / "Job"));
}

TEST_F(ApprovedFoldersTest, RefusalsLeaveTheListAsItWas) {
  ApprovedFolders list(store(), default_root());
  const fs::path a_file = home.dir().write_file("file.txt", "x");
  const struct {
    fs::path folder;
    std::string_view message;
  } cases[] = {
      {home.root() / "missing", kApprovedFolderUnavailable},
      {a_file, kApprovedFolderUnavailable},
      {home.home(), kApprovedFolderRefused},
      {"/", kApprovedFolderRefused},
      {"/usr", kApprovedFolderRefused},
      {"/etc", kApprovedFolderRefused},
  };
  for (const auto& c : cases) {
    auto approved = list.approve(c.folder);
    ASSERT_FALSE(approved) << c.folder;
    EXPECT_EQ(approved.error(), c.message) << c.folder;
  }
  EXPECT_TRUE(list.folders().empty());
  EXPECT_FALSE(fs::exists(store()));
  EXPECT_FALSE(list.covers(home.home() / "Documents"));
}

// Where other programs keep their keys, settings and caches, and where this one keeps its own
// (the list of approved folders among them), is never a place for results: not even when the
// user picks it in the folder dialog.
TEST_F(ApprovedFoldersTest, HiddenAndProgramFoldersAreRefusedEvenWhenPicked) {
  const fs::path data = home.data() / "com.obrelu.zedodavivir";
  const fs::path cases[] = {
      make("home/.ssh"),
      make("home/.config"),
      make("home/.docker"),
      make("home/.local"),
      make("home/.local/share"),
      make("home/.local/state"),
      make("home/.cache/thumbnails"),
      data,
      make("home/.local/share/com.obrelu.zedodavivir/cache"),
      make("home/Documents/.git"),
      make("home/snap/firefox/common"),
      make("external/.hidden/Render"),
  };
  ApprovedFolders list(store(), default_root());
  for (const auto& folder : cases) {
    auto approved = list.approve(folder);
    ASSERT_FALSE(approved) << folder;
    EXPECT_EQ(approved.error(), kApprovedFolderRefused) << folder;
  }
  EXPECT_TRUE(list.folders().empty());
  EXPECT_FALSE(list.covers(home.home() / ".ssh" / "id_rsa"));
  EXPECT_FALSE(list.covers(data / kApprovedFoldersFileName));
}

// The user's own choice of XDG folders moves them out of sight, not out of protection; nor may a
// folder holding one of them be approved, which would approve it too.
TEST_F(ApprovedFoldersTest, ProgramFoldersAreRefusedWhereverTheEnvironmentPutsThem) {
  const fs::path settings = make("home/Settings");
  const fs::path caches = make("external/Caches");
  const fs::path work = make("home/Work");
  home.environment().set("XDG_CONFIG_HOME", settings.string());
  home.environment().set("XDG_CACHE_HOME", caches.string());
  home.environment().set("XDG_DATA_HOME", (work / "data").string());
  home.environment().set("LOCALAPPDATA", (work / "data").string());
  fs::create_directories(work / "data" / "com.obrelu.zedodavivir");
  ApprovedFolders list(home.dir().path() / "elsewhere.json", default_root());
  for (const auto& folder : {settings, make("home/Settings/git"), caches, work, work / "data"}) {
    auto approved = list.approve(folder);
    ASSERT_FALSE(approved) << folder;
    EXPECT_EQ(approved.error(), kApprovedFolderRefused) << folder;
  }
  EXPECT_TRUE(list.approve(make("home/Work2")));
}

// Picked in the dialog, a folder the program cannot write is refused at once, in words that say
// so, not accepted to fail the first job. Root writes where the permissions say no, so the folder
// is one below /proc, reached as the user's home so that it is not refused as a system folder
// first.
TEST_F(ApprovedFoldersTest, AFolderThatCannotBeWrittenIsRefusedWhenPicked) {
  const fs::path process = fs::canonical("/proc/self");
  home.environment().set("HOME", process.string());
  ApprovedFolders list(store(), default_root());
  auto approved = list.approve(process / "fdinfo");
  ASSERT_FALSE(approved);
  EXPECT_EQ(approved.error(), kApprovedFolderUnwritable);
  EXPECT_TRUE(list.folders().empty());
  // The folder dialog answers the page with this refusal (recorded for the page walk's stand-in host).
  testing::expect_recorded_value(Json{{"error", approved.error()}}, "output_folder_unwritable");
}

TEST_F(ApprovedFoldersTest, AFolderAlreadyCoveredIsNotStoredTwice) {
  const fs::path chosen = make("external/Render");
  ApprovedFolders list(store(), default_root());
  ASSERT_TRUE(list.approve(chosen));
  ASSERT_TRUE(list.approve(chosen / "."));
  ASSERT_TRUE(list.approve(make("external/Render/Sub")));
  fs::create_directories(default_root() / "Inside");
  ASSERT_TRUE(list.approve(default_root() / "Inside"));
  EXPECT_EQ(list.folders(), std::vector<fs::path>{chosen});
}

TEST_F(ApprovedFoldersTest, AStoredListCannotSmuggleInProtectedFolders) {
  const fs::path chosen = make("external/Render");
  const fs::path ssh = make("home/.ssh");
  testing::write_text(store(), "{\"folders\": [\"/\", \"/usr\", \"" + home.home().string() + "\", \"relative\", 7, \"" +
                                   chosen.string() + "\", \"" + ssh.string() + "\", \"" + home.data().string() +
                                   "\"]}");
  ApprovedFolders list(store(), default_root());
  EXPECT_EQ(list.folders(), std::vector<fs::path>{chosen});
  EXPECT_FALSE(list.covers("/usr/bin/ls"));
  EXPECT_FALSE(list.covers(home.home() / "notes.txt"));
  EXPECT_FALSE(list.covers(ssh / "id_rsa"));
}

TEST_F(ApprovedFoldersTest, ACorruptListStartsEmptyAndIsReplacedOnTheNextApproval) {
  testing::write_text(store(), "{not json");
  ApprovedFolders list(store(), default_root());
  EXPECT_TRUE(list.folders().empty());
  const fs::path chosen = make("external/Render");
  ASSERT_TRUE(list.approve(chosen));
  EXPECT_EQ(ApprovedFolders(store(), default_root()).folders(), std::vector<fs::path>{chosen});
}

TEST_F(ApprovedFoldersTest, TheProgramsListFollowsTheUsersFolders) {
  const fs::path chosen = make("external/Render");
  ASSERT_TRUE(approved_folders().approve(chosen));
  EXPECT_TRUE(approved_folders().covers(chosen / "x"));
  EXPECT_TRUE(approved_folders().covers(default_root() / "Job"));
  EXPECT_TRUE(fs::exists(store()));
  testing::TempHome other;
  EXPECT_FALSE(approved_folders().covers(chosen / "x"));
}

}  // namespace
}  // namespace tarvoni::app
