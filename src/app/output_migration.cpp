#include "app/output_migration.hpp"

#include <algorithm>
#include <ostream>
#include <system_error>

#include "app/folders.hpp"
#include "app/output_migration_plan.hpp"
#include "core/json.hpp"
#include "platform/atomic_file.hpp"
#include "core/os_error.hpp"

namespace tarvoni::app {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMarkerContent = "done";

std::unexpected<Error> os_failure(const std::error_code& error) { return fail(os_error_text(error)); }

bool entry_exists(const fs::path& path) {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(path, ignored));
}

Status write_json_file(const fs::path& file, const Json& value) {
  return platform::write_file_atomic(file, to_pretty_json(value));
}

Status rewrite_tree(const fs::path& folder, const std::vector<ReplacementPair>& pairs, bool skip_migration_folder) {
  if (pairs.empty()) return {};  // nothing could change
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return os_failure(error);
  std::vector<std::pair<fs::path, fs::file_type>> entries;
  for (const fs::directory_iterator end; it != end; it.increment(error)) {
    const fs::file_status status = it->symlink_status(error);
    if (error) return os_failure(error);
    entries.emplace_back(it->path(), status.type());
  }
  if (error) return os_failure(error);
  std::ranges::sort(entries);

  for (const auto& [path, type] : entries) {
    if (skip_migration_folder && path.filename() == kMigrationFolderName) continue;
    // Links are not followed: a link to a folder outside the tree (or to an ancestor) must not
    // lead the rewrite there.
    if (type == fs::file_type::directory) {
      TRY_STATUS(rewrite_tree(path, pairs, skip_migration_folder));
      continue;
    }
    if (type != fs::file_type::regular || path.extension() != ".json") continue;
    auto text = platform::read_file(path);
    if (!text) continue;
    auto value = parse_json_strict(*text);
    if (!value) continue;
    if (!replace_in_json_strings(*value, pairs)) continue;
    TRY_STATUS(write_json_file(path, *value));
  }
  return {};
}

std::string text_member(const Json& entry, const char* key) {
  if (!entry.is_object()) return {};
  auto member = entry.find(key);
  return member != entry.end() && member->is_string() ? member->get<std::string>() : std::string();
}

struct Execution {
  Json outcomes = Json::array();
  std::vector<ReplacementPair> pairs;
  bool failed = false;

  void moved(const std::string& old_path, const std::string& new_path) {
    pairs.emplace_back(old_path, new_path);
    outcomes.push_back(Json{{"new_path", new_path}, {"old_path", old_path}, {"status", "moved"}});
  }
  void failure(const std::string& old_path, const std::string& new_path, std::string error) {
    failed = true;
    outcomes.push_back(
        Json{{"error", std::move(error)}, {"new_path", new_path}, {"old_path", old_path}, {"status", "failed"}});
  }
};

// Runs the move entries in order. Only a parent folder that cannot be created ends the run early
// (the next start replays the plan).
Result<Execution> execute_moves(const Json& moves, const PlanPathGuard& guard, const OutputMigrationOptions& options) {
  Execution run;
  for (const Json& entry : moves) {
    const std::string old_path = text_member(entry, "old_path");
    const std::string new_path = text_member(entry, "new_path");

    // The plan is replayed at every start: an entry pointing anywhere else is never acted on.
    if (!guard.allows(old_path) || !guard.allows(new_path)) {
      if (options.warnings != nullptr) {
        *options.warnings << "Tarvoni output migration v2 skipped a plan entry outside the output "
                             "root and the cache folder: "
                          << old_path << " -> " << new_path << '\n';
      }
      run.failure(old_path, new_path, kMoveOutsideRoots);
      continue;
    }

    if (!entry_exists(old_path)) {
      if (entry_exists(new_path)) {
        run.moved(old_path, new_path);  // done by an earlier run
      } else {
        run.failure(old_path, new_path, kMoveSourceAndTargetMissing);
      }
      continue;
    }

    TRY_STATUS(create_dir_all(fs::path(new_path).parent_path()));
    auto moved = move_path(old_path, new_path, options.rename);
    if (!moved) {
      run.failure(old_path, new_path, std::move(moved).error());
      continue;
    }
    run.moved(old_path, new_path);
    if (text_member(entry, "kind") == "project") {
      // The result's own files are rewritten with the pairs done so far, its cache moves (which
      // precede it) included: with its own pair alone, a path into a moved cache would be turned
      // into a path inside the new result folder, where the cache never arrives.
      (void)rewrite_tree(new_path, run.pairs, false);
    }
  }
  return run;
}

// "/a/./b/" -> "/a/b": plan paths are built from the roots and must pass the plan path check.
fs::path plain_form(const fs::path& folder) {
  fs::path normal = folder.lexically_normal();
  if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
  return normal;
}

}  // namespace

Status rewrite_moved_project_json(const fs::path& folder, const std::string& old_path, const std::string& new_path) {
  return rewrite_tree(folder, {{old_path, new_path}}, false);
}

Status rewrite_json_paths_in_tree(const fs::path& folder, const std::vector<ReplacementPair>& pairs) {
  return rewrite_tree(folder, pairs, true);
}

Status migrate_outputs_v2(const fs::path& output_root_given, const fs::path& app_data_dir_given,
                          const OutputMigrationOptions& options) {
  const fs::path output_root = plain_form(output_root_given);
  const fs::path app_data_dir = plain_form(app_data_dir_given);
  const fs::path marker = app_data_dir / kMigrationMarkerName;
  const fs::path migration_folder = output_root / kMigrationFolderName;
  const fs::path plan_file = migration_folder / kMigrationPlanName;
  const fs::path manifest_file = migration_folder / kMigrationManifestName;
  const fs::path cache_folder = app_data_dir / kCacheFolderName;
  std::error_code ignored;

  if (fs::is_regular_file(marker, ignored)) return {};

  if (!fs::is_directory(output_root, ignored)) {
    const Json empty = migration_file(Json::array());
    TRY_STATUS(create_dir_all(migration_folder));
    TRY_STATUS(write_json_file(plan_file, empty));
    TRY_STATUS(write_json_file(manifest_file, empty));
    TRY_STATUS(create_dir_all(app_data_dir));
    return platform::write_file_atomic(marker, kMarkerContent);
  }

  TRY_STATUS(create_dir_all(migration_folder));
  TRY_STATUS(create_dir_all(cache_folder));

  Json moves;
  if (fs::is_regular_file(plan_file, ignored)) {
    const std::string text = TRY(platform::read_file(plan_file));
    moves = TRY(read_plan_moves(text));
  } else {
    moves = TRY(plan_output_moves(output_root, app_data_dir));
    TRY_STATUS(write_json_file(plan_file, migration_file(moves)));
  }

  const PlanPathGuard guard(output_root, cache_folder);
  Execution run = TRY(execute_moves(moves, guard, options));

  TRY_STATUS(write_json_file(manifest_file, migration_file(std::move(run.outcomes))));
  TRY_STATUS(rewrite_json_paths_in_tree(output_root, run.pairs));
  // With a failed move the marker stays away: the next start replays the plan and retries it.
  if (run.failed) return {};
  TRY_STATUS(create_dir_all(app_data_dir));
  return platform::write_file_atomic(marker, kMarkerContent);
}

Status run_startup_data_migration(const OutputMigrationOptions& options) {
  const fs::path app_data = TRY(app_data_dir_path());
  const fs::path output_root = TRY(output_root_dir());
  return migrate_outputs_v2(output_root, app_data, options);
}

}  // namespace tarvoni::app
