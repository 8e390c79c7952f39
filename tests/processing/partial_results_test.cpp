// The partial result folders a killed worker leaves behind: removed when the job ends without
// completing, and at the program's first job for leftovers of earlier runs.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include "processing/dashboard_job_fixture.hpp"
#include "processing/job_control.hpp"
#include "processing/partial_results.hpp"
#include "support/temp_home.hpp"

namespace tarvoni::processing::test {
namespace {

namespace fs = std::filesystem;

// The folder lies three levels below `render` and holds a file, so a removal has to search below
// the root and delete a folder that isn't empty. Levels that already exist are accepted, so one
// test can call this for several ids.
fs::path make_partial(const fs::path& render, const std::string& job_id) {
  const fs::path folder = render / "CPU_ONLY" / "uncategorized" / (".partial-" + job_id);
  fs::create_directories(folder);
  // The temporary stream is closed at the end of the statement, so the file is complete before any
  // removal runs.
  std::ofstream(folder / "clip-01.mp4") << "half a clip";
  return folder;
}

TEST(PartialResults, OnlyTheJobsOwnFolderIsRemovedAndLinksAreNotFollowed) {
  testing::TempDir dir;
  const fs::path render = dir.make_dir("render");
  const fs::path mine = make_partial(render, "job_a");
  const fs::path other = make_partial(render, "job_b");
  const fs::path result = dir.make_dir("render/CPU_ONLY/uncategorized/Talk");
  // A link named like the job's folder, pointing at a folder outside: neither is touched.
  const fs::path outside = dir.make_dir("outside");
  std::ofstream(outside / "keep.txt") << "keep";
  fs::create_directories(render / "elsewhere");
  fs::create_directory_symlink(outside, render / "elsewhere" / ".partial-job_a");

  remove_partial_results(render, "job_a");
  EXPECT_FALSE(fs::exists(mine));
  EXPECT_TRUE(fs::exists(other));
  EXPECT_TRUE(fs::exists(result));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
  EXPECT_TRUE(fs::is_symlink(render / "elsewhere" / ".partial-job_a"));
  remove_partial_results(render, "");  // no id, nothing to look for
  // A root that doesn't exist must be tolerated too. `other` is checked after both calls, so it
  // shows that neither of them widened the search.
  remove_partial_results(dir.path() / "missing", "job_b");
  EXPECT_TRUE(fs::exists(other));
}

TEST(PartialResults, StartUpRemovesOnlyOlderPartialFoldersInsideTheOutputRoot) {
  testing::TempDir dir;
  const fs::path root = dir.make_dir("Videos/Zedodavivir");
  const auto now = fs::file_time_type::clock::now();
  const fs::path old_one = make_partial(root, "job_old");
  const fs::path new_one = make_partial(root, "job_new");
  const fs::path named_alike = dir.make_dir("Videos/Zedodavivir/CPU_ONLY/uncategorized/partial-job_x");
  const fs::path too_deep = dir.make_dir("Videos/Zedodavivir/a/b/c/.partial-job_deep");
  const fs::path beside_root = dir.make_dir("Videos/.partial-job_beside");
  // Times are set after all folders exist, because creating something inside a folder renews its
  // modification time. All four are now two hours older than the cutoff, so only the name, depth
  // or place can save the last three: `too_deep` lies four levels below the root, `old_one` three.
  for (const auto& folder : {old_one, named_alike, too_deep, beside_root})
    fs::last_write_time(folder, now - std::chrono::hours(2));
  // Same name pattern and depth as `old_one`, but five seconds past the cutoff, so age alone
  // decides here.
  fs::last_write_time(new_one, now + std::chrono::seconds(5));

  // The answer is the number of folders removed, here just `old_one`.
  EXPECT_EQ(remove_stale_partial_results(root, now), 1);
  EXPECT_FALSE(fs::exists(old_one));
  for (const auto& kept : {new_one, named_alike, too_deep, beside_root}) EXPECT_TRUE(fs::exists(kept)) << kept;
}

TEST_F(DashboardJobTest, AKilledOrCancelledJobLeavesNoPartialFolder) {
  const fs::path render = home.dir().make_dir("render");
  // The cancelled case ignores the cancel line, so its worker ends only after this grace time; a
  // short one keeps the test quick.
  states.worker->timing.cancel_grace = 200ms;
  struct Case {
    std::string name;
    Script script;
    bool cancel;
  };
  const std::vector<Case> cases = {
      {"killed", [](auto& s) { s.sleep_ms(300).die_by_signal(SIGKILL); }, false},
      {"cancelled", [](auto& s) { s.wait_line_ignoring_cancel(); }, true},
  };
  const fs::path stranger = make_partial(render, "job_of_another_run");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fatal assertion inside a helper returns only from that helper; the wrapper stops this test
    // as well.
    ASSERT_NO_FATAL_FAILURE(arm_script(c.script));
    auto job_id = start("https://example.com/1", Json::object(), std::nullopt, render.string());
    ASSERT_TRUE(job_id) << job_id.error();
    // The id is known only once the job has started, so the folder is made while it runs. The
    // killed case sleeps 300 ms first to leave time for this; a folder made after the clean-up
    // would stay and fail the check.
    const fs::path partial = make_partial(fs::canonical(render), *job_id);
    if (c.cancel) {
      ASSERT_TRUE(cancel_job_command(context(), *job_id));
    }
    wait_until_cleared();
    EXPECT_FALSE(fs::exists(partial));
  }
  EXPECT_TRUE(fs::exists(stranger)) << "only the ended job's own folder goes";
}

}  // namespace
}  // namespace tarvoni::processing::test
