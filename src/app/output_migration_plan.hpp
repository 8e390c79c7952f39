#pragma once
// The plan of the output migration: where every entry of an output root in the older flat layout
// goes (written once, before anything moves, and replayed at every later start), and the checks a
// replayed plan entry must pass.
#include <filesystem>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::app {

// The plan's and outcome's "version".
inline constexpr int kOutputMigrationVersion = 2;

// Editor caches looked for inside each result folder, in this order.
inline constexpr const char* kEditorCacheNames[] = {"timeline-cache", ".zedodavivir-edit", "filmstrip", "frame-preview",
                                                    "proxy"};

// The error of a plan file whose top level is no object or whose "moves" is missing or no array.
std::string check_migration_plan();

// True for the names of the current layout's folders that the migration leaves alone in the
// output root (compared ignoring ASCII case).
bool is_current_layout_name(std::string_view name);

// "thumbnail.jpg", "highlights.preview.mp4" or "highlights.json", by the end of an older
// highlight file's name.
std::string highlight_file_new_name(std::string_view file_name);

// Lists the output root (sorted by name, so the plan does not depend on the file system's
// listing order) and decides every entry's new place. Answers the move entries, each an object
// with "kind", "old_path" and "new_path". Names without a UTF-8 form are left where they are,
// since the plan could not name them. Fails with the system's error text when the output root
// cannot be listed.
Result<Json> plan_output_moves(const std::filesystem::path& output_root, const std::filesystem::path& app_data_dir);

// {"moves": <moves>, "version": 2}.
Json migration_file(Json moves);

// The move entries of a plan file's text; the JSON reader's message for no JSON, and
// check_migration_plan() for a plan of the wrong shape.
Result<Json> read_plan_moves(std::string_view plan_text);

// Where a replayed plan entry may point: strictly inside the output root (but not inside its
// "_migration" folder) or inside the cache folder, as a plain absolute path without "." or ".."
// parts, and with its parent folder not leading elsewhere through a link.
class PlanPathGuard {
 public:
  PlanPathGuard(const std::filesystem::path& output_root, const std::filesystem::path& cache_dir);
  bool allows(std::string_view path_text) const;

 private:
  struct Root {
    std::filesystem::path lexical;
    std::filesystem::path resolved;
  };
  std::vector<Root> roots_;
  std::filesystem::path migration_dir_;
};

}  // namespace tarvoni::app
