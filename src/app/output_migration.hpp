#pragma once
// Moving an output root of the older flat layout into today's layout, once per installation:
// result folders sorted by render class and category, older highlight files into "Highlights",
// everything else into "_Unsorted", editor caches into the cache folder. The first run writes a
// plan before anything moves; every later start replays it until no move failed, then a marker
// switches the migration off.
#include <filesystem>
#include <iosfwd>
#include <vector>

#include "app/cross_volume_move.hpp"
#include "app/path_rewrite.hpp"
#include "core/result.hpp"

namespace tarvoni::app {

struct OutputMigrationOptions {
  // How a move is tried first; a move to another file system falls back to copy-then-remove.
  RenameFunction rename = rename_no_replace;
  // Receives one line for each plan entry that is skipped because it points outside the output
  // root and the cache folder (nothing when null).
  std::ostream* warnings = nullptr;
};

// The outcome error of a plan entry whose source and target are both gone.
inline constexpr const char* kMoveSourceAndTargetMissing = "Sumber dan tujuan tidak ditemukan.";
// The outcome error of a plan entry that points outside the output root and the cache folder.
inline constexpr const char* kMoveOutsideRoots = "Path rencana di luar folder output dan cache.";

// Resolves the application data folder (not created) and the output root, then migrates.
// Fails with "unknown path" when either cannot be resolved.
Status run_startup_data_migration(const OutputMigrationOptions& options = {});

// The migration of `output_root`, with the marker and the cache folder in `app_data_dir`.
// Failed moves are recorded in the outcome file and leave the marker unwritten, but are no error.
Status migrate_outputs_v2(const std::filesystem::path& output_root, const std::filesystem::path& app_data_dir,
                          const OutputMigrationOptions& options = {});

// Rewrites (old, new) in every JSON file below `folder`. (The migration itself rewrites a moved
// result folder with all pairs done so far, so that paths into its moved caches follow them.)
Status rewrite_moved_project_json(const std::filesystem::path& folder, const std::string& old_path,
                                  const std::string& new_path);

// Applies all pairs to every JSON file below `folder`, skipping entries named "_migration".
// Links are not followed, so the walk stays inside the folder. Files that cannot be read or are
// no JSON are skipped; a folder that cannot be listed or a file that cannot be written is an error.
Status rewrite_json_paths_in_tree(const std::filesystem::path& folder, const std::vector<ReplacementPair>& pairs);

}  // namespace tarvoni::app
