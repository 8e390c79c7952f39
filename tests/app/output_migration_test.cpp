/*
 * Runs migrate_outputs_v2 on temporary folder trees and checks what it leaves on disk: plan.json
 * with the intended moves, manifest.json with their outcomes, and a marker in the data folder.
 * Without a plan, a run sorts the output root into moves and stores them; with one, it works from
 * the stored list. Moves go through a rename hook, which some tests replace to stage a crash, an
 * I/O error or a second volume, and paths stored in JSON files are rewritten to the new places.
 * The marker is written once all moves have succeeded, and it makes later runs do nothing.
 */
#include "app/output_migration.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "app/output_naming.hpp"
#include "core/os_error.hpp"
#include "support/temp_home.hpp"

namespace tarvoni::app {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::write_text;

// Malformed JSON makes parse throw, which ends the running test as a failure.
Json read_json(const fs::path& file) { return Json::parse(read_text(file)); }

// Files and links below `root` as relative paths (links end with " ->"), sorted.
std::vector<std::string> files_below(const fs::path& root) {
  std::vector<std::string> lines;
  // The iterator does not follow directory links by default, so a link is listed but its target is
  // not walked. A missing root throws.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = it->path().lexically_relative(root).string();
    // The link check has to come first: is_directory() looks through a link, so a link to a folder
    // would otherwise vanish from the list. Plain folders are left out, even empty ones.
    if (it->is_symlink()) {
      lines.push_back(rel + " ->");
    } else if (!it->is_directory()) {
      lines.push_back(rel);
    }
  }
  // Directory order is unspecified; sorting by bytes lets tests compare against a fixed list.
  std::ranges::sort(lines);
  return lines;
}

// One plan entry as plan.json stores it. Paths are compared as text, so their spelling counts, not
// just the place they lead to.
Json move(const std::string& kind, const fs::path& old_path, const fs::path& new_path) {
  return Json{{"kind", kind}, {"new_path", new_path.string()}, {"old_path", old_path.string()}};
}

// The manifest entry of a completed move; unlike the plan entry it carries no kind.
Json moved(const fs::path& old_path, const fs::path& new_path) {
  return Json{{"new_path", new_path.string()}, {"old_path", old_path.string()}, {"status", "moved"}};
}

// The manifest entry of a move that did not happen. It takes strings, so the paths are compared
// exactly as given.
Json failed(const std::string& old_path, const std::string& new_path, const std::string& error) {
  return Json{{"error", error}, {"new_path", new_path}, {"old_path", old_path}, {"status", "failed"}};
}

// Text of a metadata.json that holds what decides a result's target folder (pipeline, category,
// title) and its edit cache key (source). For example gpu_native, Podcast and Talk lead to
// GPU/podcast/Talk.
std::string result_description(const std::string& title, const std::string& pipeline, const std::string& category,
                               const fs::path& source) {
  // Json::array keeps "clips" a list with one object in it, because the pipeline is read from the
  // first clip.
  Json description = {{"title", title},
                      {"clips", Json::array({{{"render_pipeline", pipeline}}})},
                      {"smart_layout", {{"category", category}}},
                      {"source_cache", source.string()}};
  return description.dump();
}

// The output root and the data folder are separate trees below one temporary folder, so a test can
// also place files outside both.
class OutputMigration : public ::testing::Test {
 protected:
  // Only composes paths and creates no folders, so a test that writes nothing starts like a fresh
  // install.
  void SetUp() override {
    base_ = temp_.path();
    root_ = base_ / "Videos" / "Zedodavivir";
    data_ = base_ / "local" / "com.obrelu.zedodavivir";
    cache_ = data_ / "cache";
  }
  fs::path plan_file() const { return root_ / "_migration" / "plan.json"; }
  fs::path manifest_file() const { return root_ / "_migration" / "manifest.json"; }
  // Lies in the data folder, not next to the plan in the output root.
  fs::path marker() const { return data_ / "migration_v2_done"; }
  // Puts a ready plan in place, so that the run executes these entries instead of planning its
  // own.
  void write_plan(const Json& moves) const { write_text(plan_file(), Json{{"moves", moves}, {"version", 2}}.dump(2)); }

  testing::TempDir temp_{"tarvoni-outmig"};
  fs::path base_, root_, data_, cache_;
};

// With nothing to move, plan and manifest are still written, with the same bytes, and the run
// counts as finished.
TEST_F(OutputMigration, FreshInstallWritesEmptyPlanOutcomeAndMarker) {
  ASSERT_TRUE(migrate_outputs_v2(root_, data_));

  // Compared as raw text, which also pins the two-space indent, the key order and the missing
  // final newline.
  const std::string empty = "{\n  \"moves\": [],\n  \"version\": 2\n}";
  EXPECT_EQ(read_text(plan_file()), empty);
  EXPECT_EQ(read_text(manifest_file()), empty);
  EXPECT_EQ(read_text(marker()), "done");
  EXPECT_EQ(files_below(root_), (std::vector<std::string>{"_migration/manifest.json", "_migration/plan.json"}));

  // Finished for good: later files in the output root stay where they are.
  write_text(root_ / "later.txt", "x");
  // Without the marker check this run would treat later.txt as an unsorted file and move it.
  ASSERT_TRUE(migrate_outputs_v2(root_, data_));
  EXPECT_TRUE(fs::exists(root_ / "later.txt"));
}

TEST_F(OutputMigration, FlatLayoutIsPlannedMovedAndItsPathsRewritten) {
  // Two results whose names share a prefix, a third that wants the same place as the first,
  // older highlight files, other entries and folders of the current layout.
  write_text(root_ / "Talk" / "metadata.json",
             result_description("Talk", "gpu_native", "Podcast", root_ / "Talk" / "source.mp4"));
  write_text(root_ / "Talk" / "clip.mp4", "c");
  write_text(root_ / "Talk" / "filmstrip" / "f1.jpg", "f");
  // "frames" lies below both the filmstrip folder and Talk. If the Talk pair were applied first,
  // the text would become GPU/podcast/Talk/filmstrip/f1.jpg and the filmstrip pair would no longer
  // match it.
  write_text(root_ / "Talk" / "project.json", Json{{"frames", (root_ / "Talk" / "filmstrip" / "f1.jpg").string()},
                                                   {"clip", (root_ / "Talk" / "clip.mp4").string()},
                                                   {"other", (root_ / "Talk 2" / "clip.mp4").string()}}
                                                  .dump());
  // Has neither clips nor a category, so it falls back to HYBRID/uncategorized.
  write_text(root_ / "Talk 2" / "metadata.json",
             Json{{"title", "Talk 2"}, {"clip", (root_ / "Talk 2" / "clip.mp4").string()}}.dump());
  write_text(root_ / "Talk copy" / "metadata.json",
             result_description("Talk", "gpu_native", "Podcast", base_ / "shared-source.mp4"));
  write_text(root_ / "Highlights Talk.json", "{}");
  write_text(root_ / "Highlights Talk.preview.mp4", "p");
  write_text(root_ / "Highlights Talk.jpg", "j");
  write_text(root_ / "notes.txt", "n");
  // Occupies the name that the loose notes.txt wants, which forces the numbered target "notes
  // (2).txt".
  write_text(root_ / "_Unsorted" / "notes.txt", "already sorted");
  write_text(root_ / "a.b-c", "odd extension");
  // The lower-case spelling still counts as a folder of the current layout, so nothing is planned
  // for it.
  write_text(root_ / "gpu_enc" / "kept.mp4", "k");
  // This file stays in place, yet the path stored inside it must follow the moved Talk folder.
  write_text(root_ / "downloads" / "index.json", Json{{"last", (root_ / "Talk" / "clip.mp4").string()}}.dump());

  const fs::path talk = root_ / "GPU" / "podcast" / "Talk";
  const fs::path talk_copy = root_ / "GPU" / "podcast" / "Talk (2)";
  const fs::path talk2 = root_ / "HYBRID" / "uncategorized" / "Talk 2";
  const fs::path highlights = root_ / "Highlights" / "Talk";
  // Must be computed before the run, while Talk/metadata.json is still at its old place. Its
  // source lies inside the result, so the key is built from the source's path below the new
  // folder.
  const std::string key = edit_cache_key(root_ / "Talk", talk);

  ASSERT_TRUE(migrate_outputs_v2(root_, data_));

  const Json plan = read_json(plan_file());
  EXPECT_EQ(plan["version"], 2);
  ASSERT_TRUE(plan["moves"].is_array());
  // "Highlights Talk.jpg" sorts before ".json": it is a highlight file too.
  Json moves = plan["moves"];
  // Entries follow the byte order of the old names: capitals come before lower case, so "Talk
  // copy" precedes "a.b-c". The three highlight files share the title Talk and therefore one
  // target folder.
  EXPECT_EQ(moves[0], move("highlight", root_ / "Highlights Talk.jpg", highlights / "thumbnail.jpg"));
  EXPECT_EQ(moves[1], move("highlight", root_ / "Highlights Talk.json", highlights / "highlights.json"));
  EXPECT_EQ(moves[2], move("highlight", root_ / "Highlights Talk.preview.mp4", highlights / "highlights.preview.mp4"));
  // The cache folder is moved before the result that contains it; in the other order it would
  // travel along with Talk and its old path would be gone.
  EXPECT_EQ(moves[3], move("cache", root_ / "Talk" / "filmstrip", cache_ / key / "filmstrip"));
  EXPECT_EQ(moves[4], move("project", root_ / "Talk", talk));
  EXPECT_EQ(moves[5], move("project", root_ / "Talk 2", talk2));
  EXPECT_EQ(moves[6], move("project", root_ / "Talk copy", talk_copy));
  // The extension ".b-c" is not carried over to the target name.
  EXPECT_EQ(moves[7], move("unsorted", root_ / "a.b-c", root_ / "_Unsorted" / "a"));
  EXPECT_EQ(moves[8], move("unsorted", root_ / "notes.txt", root_ / "_Unsorted" / "notes (2).txt"));
  // Catches surplus entries, such as moves for _Unsorted, gpu_enc or downloads.
  EXPECT_EQ(moves.size(), 9u);

  // The manifest must list the outcomes in plan order, so the expected list is derived from the
  // plan.
  Json outcomes = Json::array();
  for (const Json& entry : moves)
    outcomes.push_back(moved(entry["old_path"].get<std::string>(), entry["new_path"].get<std::string>()));
  EXPECT_EQ(read_json(manifest_file()), (Json{{"moves", outcomes}, {"version", 2}}));
  EXPECT_EQ(read_text(marker()), "done");

  // In byte order a space sorts before a slash, which puts "Talk (2)/" ahead of "Talk/".
  EXPECT_EQ(files_below(root_), (std::vector<std::string>{
                                    "GPU/podcast/Talk (2)/metadata.json",
                                    "GPU/podcast/Talk/clip.mp4",
                                    "GPU/podcast/Talk/metadata.json",
                                    "GPU/podcast/Talk/project.json",
                                    "HYBRID/uncategorized/Talk 2/metadata.json",
                                    "Highlights/Talk/highlights.json",
                                    "Highlights/Talk/highlights.preview.mp4",
                                    "Highlights/Talk/thumbnail.jpg",
                                    "_Unsorted/a",
                                    "_Unsorted/notes (2).txt",
                                    "_Unsorted/notes.txt",
                                    "_migration/manifest.json",
                                    "_migration/plan.json",
                                    "downloads/index.json",
                                    "gpu_enc/kept.mp4",
                                }));
  EXPECT_EQ(files_below(cache_), std::vector<std::string>{key + "/filmstrip/f1.jpg"});
  EXPECT_EQ(read_text(root_ / "_Unsorted" / "notes.txt"), "already sorted");

  // Stored paths follow their folders; the cache pair comes before its result's pair, and a
  // path that only shares a prefix with a moved folder is rewritten by its own pair only.
  EXPECT_EQ(read_json(talk / "project.json"), (Json{{"frames", (cache_ / key / "filmstrip" / "f1.jpg").string()},
                                                    {"clip", (talk / "clip.mp4").string()},
                                                    {"other", (talk2 / "clip.mp4").string()}}));
  // source.mp4 was never created: stored paths are rewritten as text, whether or not the file
  // exists.
  EXPECT_EQ(read_json(talk / "metadata.json")["source_cache"], (talk / "source.mp4").string());
  EXPECT_EQ(read_json(talk2 / "metadata.json")["clip"], (talk2 / "clip.mp4").string());
  EXPECT_EQ(read_json(root_ / "downloads" / "index.json")["last"], (talk / "clip.mp4").string());
  // The migration's own files keep the old paths.
  EXPECT_EQ(read_json(plan_file())["moves"], moves);
}

// Runs the migration in a child process that dies (as on a power cut) at the given rename call.
void run_until_crash_at_rename(const fs::path& root, const fs::path& data, int fatal_call) {
  // The child works on the same folders as the parent, so whatever it moved before dying is there
  // for the test to inspect.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int calls = 0;
    OutputMigrationOptions options;
    options.rename = [&](const fs::path& from, const fs::path& to) {
      // Counts first and dies before renaming, so fatal_call 3 leaves exactly two renames done.
      // _exit runs no destructors or exit handlers, so the child cleans up nothing, as in a real
      // crash.
      if (++calls == fatal_call) ::_exit(9);
      return rename_no_replace(from, to);
    };
    (void)migrate_outputs_v2(root, data, options);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // Code 9 proves that the fatal call was reached; 0 would mean the migration returned before
  // making that many renames.
  ASSERT_EQ(WEXITSTATUS(status), 9);
}

// On resuming, a move whose source is gone but whose target exists counts as done. That is how the
// two moves made before the crash end up as "moved".
TEST_F(OutputMigration, InterruptedPlanResumesAtTheNextStart) {
  write_text(root_ / "Talk" / "metadata.json",
             result_description("Talk", "cpu_compose", "Vlog Harian", root_ / "Talk" / "src.mp4"));
  write_text(root_ / "Talk" / "proxy" / "p.mp4", "p");
  write_text(root_ / "z-notes.txt", "n");
  write_text(root_ / "z-index.json", Json{{"clip", (root_ / "Talk" / "src.mp4").string()}}.dump());

  // The cache move and the project move are done, then the process dies.
  run_until_crash_at_rename(root_, data_, 3);
  ASSERT_TRUE(fs::exists(plan_file()));
  EXPECT_FALSE(fs::exists(manifest_file()));
  EXPECT_FALSE(fs::exists(marker()));
  EXPECT_FALSE(fs::exists(root_ / "Talk"));
  EXPECT_TRUE(fs::exists(root_ / "z-notes.txt"));
  const std::string plan_before = read_text(plan_file());

  ASSERT_TRUE(migrate_outputs_v2(root_, data_));

  EXPECT_EQ(read_text(plan_file()), plan_before);  // never planned twice
  const Json outcomes = read_json(manifest_file())["moves"];
  // One cache, one project and two unsorted moves.
  ASSERT_EQ(outcomes.size(), 4u);
  for (const Json& outcome : outcomes) EXPECT_EQ(outcome["status"], "moved") << outcome;
  EXPECT_EQ(read_text(marker()), "done");
  const fs::path talk = root_ / "CPU_ONLY" / "vlog harian" / "Talk";
  // The pairs of moves done before the crash still reach the files below the output root.
  EXPECT_EQ(read_json(root_ / "_Unsorted" / "z-index.json")["clip"], (talk / "src.mp4").string());
  EXPECT_EQ(read_text(root_ / "_Unsorted" / "z-notes.txt"), "n");
}

// A failed move does not fail the run: the call still succeeds and the other moves go on, but the
// marker is withheld so that the next start tries again.
TEST_F(OutputMigration, FailedMoveIsRecordedAndRetriedAtTheNextStart) {
  write_text(root_ / "a.txt", "a");
  write_text(root_ / "b.txt", "b");
  OutputMigrationOptions broken;
  broken.rename = [](const fs::path& from, const fs::path& to) {
    // An I/O error is recorded as a failure, unlike a cross-device error, which leads to a copy.
    if (from.filename() == "a.txt") return std::make_error_code(std::errc::io_error);
    return rename_no_replace(from, to);
  };

  ASSERT_TRUE(migrate_outputs_v2(root_, data_, broken));

  const Json outcomes = read_json(manifest_file())["moves"];
  EXPECT_EQ(outcomes[0],
            failed((root_ / "a.txt").string(), (root_ / "_Unsorted" / "a.txt").string(), os_error_text(EIO)));
  EXPECT_EQ(outcomes[1], moved(root_ / "b.txt", root_ / "_Unsorted" / "b.txt"));
  EXPECT_FALSE(fs::exists(marker()));

  // Runs with the default rename. b.txt is already at its target and must not keep the marker from
  // being written.
  ASSERT_TRUE(migrate_outputs_v2(root_, data_));
  EXPECT_EQ(read_json(manifest_file())["moves"][0], moved(root_ / "a.txt", root_ / "_Unsorted" / "a.txt"));
  EXPECT_EQ(read_text(marker()), "done");
}

// Covers a folder (timeline-cache) and a single file (.zedodavivir-edit), since both go from the
// result to the cache folder and neither can be renamed there.
TEST_F(OutputMigration, MovesToAnotherVolumeCompleteByCopying) {
  write_text(root_ / "Talk" / "metadata.json",
             result_description("Talk", "gpu_hybrid", "Gaming", base_ / "elsewhere" / "src.mp4"));
  write_text(root_ / "Talk" / "timeline-cache" / "t.bin", "t");
  write_text(root_ / "Talk" / ".zedodavivir-edit", "state");
  // The data folder plays another file system: every rename between the two fails with EXDEV.
  OutputMigrationOptions options;
  options.rename = [&](const fs::path& from, const fs::path& to) {
    const bool from_data = from.string().starts_with(data_.string());
    const bool to_data = to.string().starts_with(data_.string());
    // Renames within one side still work, so moving Talk inside the output root takes the normal
    // way.
    if (from_data != to_data) return std::make_error_code(std::errc::cross_device_link);
    return rename_no_replace(from, to);
  };

  const std::string key = edit_cache_key(root_ / "Talk", root_ / "HYBRID" / "gaming" / "Talk");

  ASSERT_TRUE(migrate_outputs_v2(root_, data_, options));

  // Both cache entries of a result share one key folder.
  EXPECT_EQ(files_below(cache_), (std::vector<std::string>{key + "/.zedodavivir-edit", key + "/timeline-cache/t.bin"}));
  EXPECT_EQ(read_text(cache_ / key / ".zedodavivir-edit"), "state");
  // Only metadata.json is left in the result, so the copied entries did not also stay behind or
  // move along with it.
  EXPECT_EQ(files_below(root_ / "HYBRID"), std::vector<std::string>{"gaming/Talk/metadata.json"});
  EXPECT_EQ(read_text(marker()), "done");
}

// A plan is read from disk and may hold anything, so each entry is checked by itself: a bad one is
// refused and reported while the rest are still carried out.
TEST_F(OutputMigration, PlanEntriesOutsideTheRootsAreSkippedWithALine) {
  const fs::path outside = base_ / "outside";
  write_text(outside / "secret.txt", "secret");
  write_text(outside / "inner" / "x.txt", "x");
  write_text(root_ / "notes.txt", "n");
  write_text(root_ / "ok.txt", "ok");
  fs::create_directories(root_);
  fs::create_directory_symlink(outside, root_ / "link");
  // In order: source outside, target outside, a source that starts with the root but climbs out
  // through "..", a source reached through a link, a target in the migration's own folder, the
  // output root itself as source, and an entry that is no object. Only the last, from the output
  // root into the cache folder, is allowed.
  write_plan(Json::array({
      move("unsorted", outside / "secret.txt", root_ / "_Unsorted" / "secret.txt"),
      move("unsorted", root_ / "notes.txt", outside / "notes.txt"),
      move("unsorted", (root_ / "..").string() + "/../outside/secret.txt", root_ / "_Unsorted" / "s2.txt"),
      move("unsorted", root_ / "link" / "inner", root_ / "_Unsorted" / "inner"),
      move("unsorted", root_ / "notes.txt", root_ / "_migration" / "notes.txt"),
      move("unsorted", root_, cache_ / "whole-root"),
      Json(42),
      move("unsorted", root_ / "ok.txt", cache_ / "k" / "ok.txt"),
  }));
  std::ostringstream err;
  OutputMigrationOptions options;
  options.warnings = &err;

  ASSERT_TRUE(migrate_outputs_v2(root_, data_, options));

  EXPECT_EQ(read_text(outside / "secret.txt"), "secret");
  EXPECT_EQ(read_text(outside / "inner" / "x.txt"), "x");
  // A stored plan is not extended: notes.txt has no valid entry, so it stays although a new plan
  // would have moved it.
  EXPECT_EQ(read_text(root_ / "notes.txt"), "n");
  EXPECT_EQ(read_text(cache_ / "k" / "ok.txt"), "ok");
  const Json outcomes = read_json(manifest_file())["moves"];
  ASSERT_EQ(outcomes.size(), 8u);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(outcomes[i]["error"], kMoveOutsideRoots) << i;
  EXPECT_EQ(outcomes[7]["status"], "moved");
  // Refused entries count as failures, so the migration is not marked as finished.
  EXPECT_FALSE(fs::exists(marker()));

  const std::string prefix =
      "Tarvoni output migration v2 skipped a plan entry outside the output root and the cache folder: ";
  std::string expected;
  for (int i = 0; i < 7; ++i) {
    expected += prefix + outcomes[i]["old_path"].get<std::string>() + " -> " +
                outcomes[i]["new_path"].get<std::string>() + "\n";
  }
  // Compared as a whole, so there is one line per refused entry, in plan order, and none for the
  // allowed move.
  EXPECT_EQ(err.str(), expected);
  // The number 42 has no paths; they are reported as empty text.
  EXPECT_EQ(outcomes[6]["old_path"], "");
}

// A single bad entry is skipped, but a plan without a usable list of moves ends the run before
// anything is moved or a manifest is written.
TEST_F(OutputMigration, DamagedPlansEndTheRunWithTheirMessage) {
  write_text(root_ / "notes.txt", "n");
  const struct {
    const char* plan;
    std::string expected;
  } cases[] = {
      {R"({"moves": {}, "version": 2})", "Migration plan tidak valid."},
      {R"({"version": 2})", "Migration plan tidak valid."},
      {R"([{"moves": []}])", "Migration plan tidak valid."},
  };
  for (const auto& c : cases) {
    write_text(plan_file(), c.plan);
    auto result = migrate_outputs_v2(root_, data_);
    ASSERT_FALSE(result) << c.plan;
    EXPECT_EQ(result.error(), c.expected);
    EXPECT_TRUE(fs::exists(root_ / "notes.txt"));
    EXPECT_FALSE(fs::exists(manifest_file()));
  }
  write_text(plan_file(), "{\"moves\": [");
  auto broken = migrate_outputs_v2(root_, data_);
  ASSERT_FALSE(broken);
  // For text that is not JSON at all only a non-empty message is required, not its wording.
  EXPECT_FALSE(broken.error().empty());
  EXPECT_FALSE(fs::exists(marker()));
}

// With neither source nor target there is no sign that the move ever happened, so it must not pass
// as done, unlike a missing source whose target exists.
TEST_F(OutputMigration, VanishedSourceAndTargetFailAtEveryStart) {
  write_plan(Json::array({move("unsorted", root_ / "gone.txt", root_ / "_Unsorted" / "gone.txt")}));
  // The second start reads the same plan again and must give the same outcome instead of giving up
  // on the entry.
  for (int start = 0; start < 2; ++start) {
    ASSERT_TRUE(migrate_outputs_v2(root_, data_));
    EXPECT_EQ(read_json(manifest_file())["moves"],
              Json::array({failed((root_ / "gone.txt").string(), (root_ / "_Unsorted" / "gone.txt").string(),
                                  "Sumber dan tujuan tidak ditemukan.")}));
    EXPECT_FALSE(fs::exists(marker()));
  }
}

TEST_F(OutputMigration, RootsGivenInAnotherSpellingPlanPlainPaths) {
  write_text(root_ / "notes.txt", "n");
  // Appending "" adds a trailing separator. The plan must hold neither that nor the "." component,
  // and the marker must land in the same folder as usual.
  ASSERT_TRUE(migrate_outputs_v2(base_ / "Videos" / "." / "Zedodavivir" / "", data_ / ""));
  EXPECT_EQ(read_json(plan_file())["moves"],
            Json::array({move("unsorted", root_ / "notes.txt", root_ / "_Unsorted" / "notes.txt")}));
  EXPECT_EQ(read_text(root_ / "_Unsorted" / "notes.txt"), "n");
  EXPECT_EQ(read_text(marker()), "done");
}

// The unreadable plan would make the run fail if it were opened, so success shows that the marker
// is checked first.
TEST_F(OutputMigration, MarkerStopsEverything) {
  write_text(marker(), "done");
  write_text(root_ / "notes.txt", "n");
  write_text(plan_file(), "not json");
  ASSERT_TRUE(migrate_outputs_v2(root_, data_));
  EXPECT_TRUE(fs::exists(root_ / "notes.txt"));
}

TEST_F(OutputMigration, RewriteNeverFollowsLinksOutOfTheOutputRoot) {
  const fs::path outside = base_ / "outside";
  // Holds a path that the migration does rewrite elsewhere, so any visit through the link would
  // show as a change.
  write_text(outside / "other.json", Json{{"p", (root_ / "notes.txt").string()}}.dump());
  write_text(root_ / "notes.txt", "n");
  write_text(root_ / "Downloads" / "d.json", Json{{"p", (root_ / "notes.txt").string()}}.dump());
  // Leads back to the root; a walk that followed it would keep entering the same folders.
  fs::create_directory_symlink(root_, root_ / "Downloads" / "loop");
  fs::create_directory_symlink(outside, root_ / "Downloads" / "out");

  ASSERT_TRUE(migrate_outputs_v2(root_, data_));

  // The real file in Downloads is rewritten in place, so the unchanged outside file is not due to
  // the folder being left out.
  EXPECT_EQ(read_json(root_ / "Downloads" / "d.json")["p"], (root_ / "_Unsorted" / "notes.txt").string());
  EXPECT_EQ(read_json(outside / "other.json")["p"], (root_ / "notes.txt").string());
}

}  // namespace
}  // namespace tarvoni::app
