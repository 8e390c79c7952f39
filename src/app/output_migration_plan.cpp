/*
 * Works out where the entries of an old output folder should go, as a JSON list of moves, and vets
 * such a list when it is read back. Planning only reads the disk: targets are claimed in one set
 * shared by the whole run, and the moves follow the sorted order of the entries. PlanPathGuard
 * takes no part in planning; it judges a path by its text and by where its parent folder really
 * lies.
 */
#include "app/output_migration_plan.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <system_error>

#include "app/folders.hpp"
#include "app/output_naming.hpp"
#include "core/os_error.hpp"
#include "core/path_containment.hpp"
#include "core/utf8.hpp"

namespace tarvoni::app {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 9> kCurrentLayoutNames = {
    kDownloadsFolderName, kHighlightsFolderName, kMigrationFolderName,  kUnsortedFolderName, kRenderClassHybrid,
    kRenderClassGpu,      kRenderClassGpuEnc,    kRenderClassGpuStrict, kRenderClassCpuOnly};

bool ends_with_ignoring_case(std::string_view text, std::string_view ending) {
  // Only `text` is lowered, so `ending` must be given in lower case.
  return text.size() >= ending.size() && ascii_lower(text.substr(text.size() - ending.size())) == ending;
}

bool entry_exists(const fs::path& path) {
  std::error_code ignored;
  return fs::exists(path, ignored);  // links followed
}

bool is_ascii_alphanumeric(std::string_view text) {
  return std::ranges::all_of(
      text, [](unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

// A unique place in "_Unsorted" that keeps a plain extension: notes.txt, notes (2).txt, ...
fs::path unsorted_target(const fs::path& unsorted_dir, const std::string& name, TakenSet& taken) {
  const fs::path name_path(name);
  const std::string base = sanitize_folder_name(name_path.stem().string());
  std::string extension = name_path.extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  // An extension with other characters is dropped, not repaired: "a.b-c" keeps just its sanitized
  // stem, while "notes.txt" keeps "txt".
  if (extension.empty() || !is_ascii_alphanumeric(extension)) extension.clear();
  const std::string dotted = extension.empty() ? "" : "." + extension;

  fs::path candidate = unsorted_dir / (base + dotted);
  // Both tests are needed: nothing moves during planning, so the disk does not show targets given
  // to earlier entries. Counting starts at 2 because the plain name is the first.
  for (int n = 2; entry_exists(candidate) || taken.contains(candidate); ++n) {
    candidate = unsorted_dir / (base + " (" + std::to_string(n) + ")" + dotted);
  }
  taken.insert(candidate);
  return candidate;
}

Json move_entry(std::string_view kind, const fs::path& old_path, const fs::path& new_path) {
  return Json{{"kind", kind}, {"new_path", new_path.string()}, {"old_path", old_path.string()}};
}

// Below the root, not the root itself.
bool is_below(const fs::path& path, const fs::path& root) {
  return path_is_within(path, root) && !path_is_within(root, path);
}

fs::path resolved(const fs::path& path) {
  std::error_code error;
  fs::path result = fs::weakly_canonical(path, error);
  // An empty path stands for a failure, and PlanPathGuard::allows refuses when either side is
  // empty.
  return error ? fs::path() : result;
}

}  // namespace

std::string check_migration_plan() { return "Migration plan tidak valid."; }

bool is_current_layout_name(std::string_view name) {
  const std::string lowered = ascii_lower(name);
  return std::ranges::any_of(kCurrentLayoutNames, [&](std::string_view kept) { return ascii_lower(kept) == lowered; });
}

std::string highlight_file_new_name(std::string_view file_name) {
  for (std::string_view image : {".jpg", ".jpeg", ".png"}) {
    if (ends_with_ignoring_case(file_name, image)) return "thumbnail.jpg";
  }
  if (ends_with_ignoring_case(file_name, ".mp4") || ends_with_ignoring_case(file_name, ".preview")) {
    return "highlights.preview.mp4";
  }
  return "highlights.json";
}

Result<Json> plan_output_moves(const fs::path& output_root, const fs::path& app_data_dir) {
  std::error_code error;
  fs::directory_iterator it(output_root, error);
  if (error) return fail(os_error_text(error));
  std::vector<fs::path> entries;
  for (const fs::directory_iterator end; it != end; it.increment(error)) entries.push_back(it->path());
  if (error) return fail(os_error_text(error));
  // A directory listing has no set order; sorting lets the same entry get the plain name, and the
  // same one the "(2)", for the same contents.
  std::ranges::sort(entries);

  const fs::path cache_root = app_data_dir / kCacheFolderName;
  const fs::path highlights_dir = output_root / kHighlightsFolderName;
  const fs::path unsorted_dir = output_root / kUnsortedFolderName;
  TakenSet taken;
  // Files whose sanitized titles match share one folder: the first claims a unique name and later
  // ones find it here. Without the map each file would claim a folder of its own.
  std::map<std::string, fs::path> highlight_folders;
  Json moves = Json::array();

  for (const fs::path& path : entries) {
    const std::string name = path.filename().string();
    if (is_current_layout_name(name)) continue;
    // The plan names entries by their text: a name (or root) without one cannot be named.
    if (!is_valid_utf8(path.string())) continue;

    std::error_code ignored;
    // Holding a metadata.json is what makes a folder a result; other folders fall through to the
    // unsorted branch.
    if (fs::is_directory(path, ignored) && fs::is_regular_file(path / "metadata.json", ignored)) {
      const fs::path target = result_target_dir(output_root, path, taken);
      const std::string key = edit_cache_key(path, target);
      // Caches are listed ahead of their project because execute_moves runs in order: once the
      // project folder has moved, path / cache_name would no longer exist.
      for (const char* cache_name : kEditorCacheNames) {
        if (entry_exists(path / cache_name)) {
          moves.push_back(move_entry("cache", path / cache_name, cache_root / key / cache_name));
        }
      }
      moves.push_back(move_entry("project", path, target));
    } else if (!name.empty() && fs::is_regular_file(path, ignored) && ascii_lower(name).starts_with("highlights ")) {
      const std::string title = sanitize_folder_name(highlight_file_title(name));
      auto folder = highlight_folders.find(title);
      if (folder == highlight_folders.end()) {
        folder = highlight_folders.emplace(title, unique_folder_name(highlights_dir, title, taken)).first;
      }
      moves.push_back(move_entry("highlight", path, folder->second / highlight_file_new_name(name)));
    } else {
      moves.push_back(move_entry("unsorted", path, unsorted_target(unsorted_dir, name, taken)));
    }
  }
  return moves;
}

Json migration_file(Json moves) { return Json{{"moves", std::move(moves)}, {"version", kOutputMigrationVersion}}; }

Result<Json> read_plan_moves(std::string_view plan_text) {
  Json plan = TRY(parse_json_strict(plan_text));
  if (!plan.is_object()) return fail(check_migration_plan());
  auto moves = plan.find("moves");
  if (moves == plan.end() || !moves->is_array()) return fail(check_migration_plan());
  // Only the outer shape is checked here. The paths inside the entries are judged one at a time by
  // PlanPathGuard when the moves run.
  return std::move(*moves);
}

PlanPathGuard::PlanPathGuard(const fs::path& output_root, const fs::path& cache_dir)
    : migration_dir_(output_root.lexically_normal() / kMigrationFolderName) {
  // Each root is kept as plain text for the first comparison and with links resolved for the
  // second, worked out once here and not for each path.
  for (const fs::path& root : {output_root, cache_dir}) {
    roots_.push_back({root.lexically_normal(), resolved(root)});
  }
}

// With root "/out", "/out/a/x" passes when "/out/a" is a real folder. If "/out/link" leads to
// "/etc", "/out/link/x" passes the text test, but its parent resolves to "/etc" and it is refused.
// Only the parent is resolved, so an entry that is itself a link is judged by where it sits, not
// by where it leads.
bool PlanPathGuard::allows(std::string_view path_text) const {
  const fs::path path(path_text);
  // The text must already be in normal form, so "/out/a/../b" is refused even though it names a
  // place below the root. This is why migrate_outputs_v2 tidies its roots before planning.
  if (path_text.empty() || !path.is_absolute() || path != path.lexically_normal()) return false;
  if (std::ranges::any_of(path, [](const fs::path& part) { return part == "." || part == ".."; })) {
    return false;
  }
  // The plan being replayed lives in this folder, which lies below the output root and would
  // otherwise pass, so no entry may move it or land on it.
  if (path_is_within(path, migration_dir_)) return false;
  for (const Root& root : roots_) {
    if (!is_below(path, root.lexical)) continue;
    // The folder that holds the entry must really be inside the root, not reached through a link
    // that leads elsewhere.
    const fs::path parent = resolved(path.parent_path());
    if (!root.resolved.empty() && !parent.empty() && path_is_within(parent, root.resolved)) return true;
  }
  return false;
}

}  // namespace tarvoni::app
