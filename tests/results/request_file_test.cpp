// Request files: private to the user while they live, and what a killed run left behind is gone
// at the next start.
#include "results/request_file.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/temp_home.hpp"

namespace tarvoni::results {
namespace {

namespace fs = std::filesystem;

class RequestFileTest : public testing::TempHomeTest {
 protected:
  fs::path cache() const { return home.local_app_data() / "com.obrelu.zedodavivir" / "cache"; }
};

TEST_F(RequestFileTest, OnlyTheUserCanReadIt) {
  // Under umask 022 a file created with the usual 0666 would end up 0644, readable by others, so
  // the 0600 expected below must come from the write itself. The umask belongs to the whole
  // process and is put back before the first ASSERT, which leaves the test on failure.
  const mode_t previous = ::umask(022);
  auto file = RequestFile::write(cache() / "render-requests", "cues of a private video");
  ::umask(previous);
  ASSERT_TRUE(file) << file.error();
  struct stat info {};
  ASSERT_EQ(::stat(file->path().c_str(), &info), 0);
  // The mask drops the file type bits and keeps the permission, setuid, setgid and sticky bits.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(testing::read_text(file->path()), "cues of a private video");
}

TEST_F(RequestFileTest, StaleRequestFilesAreRemovedAndNothingElse) {
  // As a run killed while it rendered leaves them.
  std::vector<fs::path> stale;
  for (const char* folder : {"render-requests", "translation-requests", "framing-requests"}) {
    stale.push_back(cache() / folder / "0f0e0d0c-aaaa-4bbb-8ccc-123456789abc.json");
    testing::write_text(stale.back(), "left behind");
  }
  const fs::path kept_folder = cache() / "render-requests" / "a-folder";
  fs::create_directories(kept_folder);
  const fs::path outside = home.root() / "outside.json";
  testing::write_text(outside, "not ours");
  fs::create_symlink(outside, cache() / "framing-requests" / "link.json");
  // A .json file in another cache folder: the cleanup goes by folder, not by extension.
  const fs::path other_cache = cache() / "sources" / "kept.json";
  testing::write_text(other_cache, "kept");

  remove_stale_request_files(cache());

  for (const auto& file : stale) EXPECT_FALSE(fs::exists(fs::symlink_status(file))) << file;
  // symlink_status looks at the link itself, whereas a plain exists would follow it to its target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(cache() / "framing-requests" / "link.json")));
  EXPECT_EQ(testing::read_text(outside), "not ours") << "a link is removed, not followed";
  EXPECT_TRUE(fs::is_directory(kept_folder));
  EXPECT_EQ(testing::read_text(other_cache), "kept");

  fs::remove_all(cache());
  remove_stale_request_files(cache());  // nothing there: nothing happens
  // Cleaning a missing cache must not create it.
  EXPECT_FALSE(fs::exists(cache()));
}

}  // namespace
}  // namespace tarvoni::results
