// The local videos the program's clip jobs read are remembered across runs, newest last, up to
// a bound; the list's file is the program's own (private, never through a link).
#include "app/job_sources.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "app/folders.hpp"
#include "support/temp_home.hpp"

namespace tarvoni::app {
namespace {

namespace fs = std::filesystem;

class JobSources : public testing::TempHomeTest {
 protected:
  fs::path list() { return *app_data_dir_path() / std::string(kJobSourcesFileName); }
};

TEST_F(JobSources, RememberedSourcesStayAndTheOldestGoPastTheBound) {
  EXPECT_FALSE(is_job_source("/home/user/Downloads/talk.mp4"));
  ASSERT_TRUE(remember_job_source("/home/user/Downloads/talk.mp4"));
  ASSERT_TRUE(remember_job_source("/home/user/Downloads/talk.mp4"));  // once in the list
  EXPECT_TRUE(is_job_source("/home/user/Downloads/talk.mp4"));
  EXPECT_FALSE(is_job_source("/home/user/Downloads"));
  EXPECT_FALSE(is_job_source("relative/talk.mp4"));
  EXPECT_EQ(testing::read_text(list()), "/home/user/Downloads/talk.mp4\n");
  struct stat info {};
  ASSERT_EQ(::stat(list().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  for (std::size_t i = 0; i < kMostJobSources; ++i)
    ASSERT_TRUE(remember_job_source("/v/" + std::to_string(i) + ".mp4"));
  EXPECT_FALSE(is_job_source("/home/user/Downloads/talk.mp4"));
  EXPECT_TRUE(is_job_source("/v/0.mp4"));
  EXPECT_TRUE(is_job_source("/v/1999.mp4"));
}

// A name with a line break would read back as two entries of the writer's choosing.
TEST_F(JobSources, APathWithALineBreakIsNotRemembered) {
  ASSERT_TRUE(remember_job_source("/v/a.mp4\n/home/user/.ssh/id_rsa"));
  EXPECT_FALSE(is_job_source("/home/user/.ssh/id_rsa"));
  EXPECT_FALSE(is_job_source("/v/a.mp4"));
}

// A list put in place as a link to another file is not read.
TEST_F(JobSources, AListThatIsALinkIsNotRead) {
  const fs::path elsewhere = home.root() / "elsewhere.txt";
  testing::write_text(elsewhere, "/home/user/Private/video.mp4\n");
  fs::create_directories(list().parent_path());
  fs::create_symlink(elsewhere, list());
  EXPECT_FALSE(is_job_source("/home/user/Private/video.mp4"));
}

}  // namespace
}  // namespace tarvoni::app
