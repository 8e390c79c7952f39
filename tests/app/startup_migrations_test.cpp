/*
 * Runs the startup migrations on a temporary home and checks both the files they leave and the
 * text they write to the error stream. The work has two steps in a fixed order: an older data
 * folder is merged into the current one, then the output root is reorganised by a plan unless a
 * marker in the data folder says this is done. A failing step writes one line and does not stop
 * what follows.
 */
#include "app/startup_migrations.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "core/os_error.hpp"
#include "support/temp_home.hpp"

namespace tarvoni::app {
namespace {

namespace fs = std::filesystem;
using testing::read_text_file;

class StartupMigrations : public testing::TempHomeTest {
 protected:
  fs::path current() const { return home.local_app_data() / "com.obrelu.zedodavivir"; }
  fs::path legacy() const { return home.local_app_data() / "com.zedodavivir.desktop"; }
  fs::path output_root() const { return home.videos() / "Zedodavivir"; }

  // Returns everything written to the error stream, so an empty string means that nothing failed
  // and no plan entry was skipped.
  std::string run() {
    std::ostringstream err;
    run_startup_migrations(err);
    return err.str();
  }
};

TEST_F(StartupMigrations, FreshInstallHasNothingToDoAndWritesTheMarker) {
  EXPECT_EQ(run(), "");
  EXPECT_EQ(read_text_file(current() / "migration_v2_done"), "done");
  // Even an empty plan is written out, with sorted keys and two spaces of indentation.
  EXPECT_EQ(read_text_file(output_root() / "_migration" / "plan.json"), "{\n  \"moves\": [],\n  \"version\": 2\n}");
  EXPECT_FALSE(fs::exists(legacy()));
  EXPECT_EQ(run(), "");
}

TEST_F(StartupMigrations, LegacyDataArrivesBeforeTheOutputMigrationLooksForItsMarker) {
  // An older release that had finished its output migration: once its folder is in place the
  // marker switches the output migration off, so this start moves nothing in the output root.
  home.dir().write_file(legacy().lexically_relative(home.root()) / "migration_v2_done", "done");
  home.dir().write_file(legacy().lexically_relative(home.root()) / "multistream" / "hook-queue.json", "{}");
  home.dir().write_file(output_root().lexically_relative(home.root()) / "notes.txt", "n");

  EXPECT_EQ(run(), "");

  EXPECT_FALSE(fs::exists(legacy()));
  EXPECT_EQ(read_text_file(current() / "multistream" / "hook-queue.json"), "{}");
  EXPECT_TRUE(fs::exists(output_root() / "notes.txt"));
  // A run of the output migration leaves a plan in this folder, as the fresh install shows, so its
  // absence proves the step was switched off.
  EXPECT_FALSE(fs::exists(output_root() / "_migration"));
}

TEST_F(StartupMigrations, OutputRootWithoutLegacyDataIsMigrated) {
  home.dir().write_file(output_root().lexically_relative(home.root()) / "notes.txt", "n");
  EXPECT_EQ(run(), "");
  // The same stray file as in the previous test, but without a marker arriving from a legacy
  // folder, so it is moved.
  EXPECT_EQ(read_text_file(output_root() / "_Unsorted" / "notes.txt"), "n");
  EXPECT_EQ(read_text_file(current() / "migration_v2_done"), "done");
}

TEST_F(StartupMigrations, EachFailureIsExactlyOneLineAndStartUpGoesOn) {
  // No folder can be resolved at all.
  home.environment().unset("LOCALAPPDATA");
  home.environment().unset("XDG_DATA_HOME");
  home.environment().unset("HOME");
  // The second line shows that the output migration is still attempted after the legacy step has
  // failed.
  EXPECT_EQ(run(),
            "Legacy Tarvoni data migration skipped: unknown path\n"
            "Tarvoni output migration v2 incomplete: unknown path\n");
}

TEST_F(StartupMigrations, FileSystemFailuresCarryTheSystemText) {
  // A file where the data folder belongs: the merge cannot create it, nor can the marker be
  // written after the empty plan.
  home.dir().write_file(legacy().lexically_relative(home.root()) / "a.json", "a");
  home.dir().write_file(current().lexically_relative(home.root()), "not a folder");
  // Both steps run into the file that occupies the folder's path, so both lines end with the same
  // system text.
  const std::string error = os_error_text(EEXIST);
  EXPECT_EQ(run(), "Legacy Tarvoni data migration skipped: " + error + "\n" +
                       "Tarvoni output migration v2 incomplete: " + error + "\n");
  EXPECT_EQ(read_text_file(legacy() / "a.json"), "a");
}

TEST_F(StartupMigrations, DamagedPlanGivesOnlyTheOutputLine) {
  // "moves" is an object where a list belongs, so the whole plan is rejected and notes.txt stays
  // where it is.
  home.dir().write_file(output_root().lexically_relative(home.root()) / "_migration" / "plan.json",
                        R"({"moves": {}, "version": 2})");
  home.dir().write_file(output_root().lexically_relative(home.root()) / "notes.txt", "n");
  EXPECT_EQ(run(), "Tarvoni output migration v2 incomplete: Migration plan tidak valid.\n");
  EXPECT_TRUE(fs::exists(output_root() / "notes.txt"));
  // With no marker written, the output migration is not switched off for the next start.
  EXPECT_FALSE(fs::exists(current() / "migration_v2_done"));
}

TEST_F(StartupMigrations, SkippedPlanEntriesAreReportedOnTheSameStream) {
  const fs::path outside = home.root() / "outside.txt";
  home.dir().write_file("outside.txt", "o");
  // The paths are spliced into the JSON unescaped, which works only while they contain no quotes
  // or backslashes.
  const std::string plan = R"({"moves": [{"kind": "unsorted", "new_path": ")" +
                           (output_root() / "_Unsorted" / "outside.txt").string() + R"(", "old_path": ")" +
                           outside.string() + R"("}], "version": 2})";
  home.dir().write_file(output_root().lexically_relative(home.root()) / "_migration" / "plan.json", plan);

  // The plan already on disk is the one followed. Its entry starts outside the output root, so it
  // is named in the output as old path -> new path and the file is not moved.
  EXPECT_EQ(run(),
            "Tarvoni output migration v2 skipped a plan entry outside the output root and the cache "
            "folder: " +
                outside.string() + " -> " + (output_root() / "_Unsorted" / "outside.txt").string() + "\n");
  EXPECT_EQ(read_text_file(outside), "o");
}

}  // namespace
}  // namespace tarvoni::app
