#include "app/legacy_data_migration.hpp"

#include <algorithm>
#include <system_error>
#include <vector>

#include "app/cross_volume_move.hpp"
#include "app/folders.hpp"
#include "core/os_error.hpp"

namespace tarvoni::app {
namespace {

namespace fs = std::filesystem;

std::unexpected<Error> os_failure(const std::error_code& error) { return fail(os_error_text(error)); }

struct ListedEntry {
  fs::path path;
  fs::file_type type;  // as the listing gives it: links are not followed
};

// The folder's entries sorted by name, so every start handles them in the same order.
Result<std::vector<ListedEntry>> list_folder(const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return os_failure(error);
  std::vector<ListedEntry> entries;
  for (const fs::directory_iterator end; it != end; it.increment(error)) {
    const fs::file_status status = it->symlink_status(error);
    if (error) return os_failure(error);
    entries.push_back({it->path(), status.type()});
  }
  if (error) return os_failure(error);
  std::ranges::sort(entries, {}, &ListedEntry::path);
  return entries;
}

bool entry_exists(const fs::path& path) {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(path, ignored));
}

bool is_existing_folder(const fs::path& path) {
  std::error_code ignored;
  return fs::is_directory(path, ignored);  // links followed
}

}  // namespace

Status merge_dir_into(const fs::path& source, const fs::path& target) {
  if (!is_existing_folder(source)) return {};
  TRY_STATUS(create_dir_all(target));

  for (const ListedEntry& entry : TRY(list_folder(source))) {
    // Symbolic links are neither followed nor moved: they stay where they are.
    if (entry.type == fs::file_type::symlink) continue;
    const fs::path destination = target / entry.path.filename();
    if (!entry_exists(destination) && !rename_no_replace(entry.path, destination)) continue;

    if (entry.type == fs::file_type::directory) {
      if (is_existing_folder(destination)) TRY_STATUS(merge_dir_into(entry.path, destination));
    } else if (entry.type == fs::file_type::regular) {
      // An existing destination is never touched; otherwise the rename failed (another volume):
      // copy, then remove the original.
      if (!entry_exists(destination)) TRY_STATUS(copy_then_remove(entry.path, destination));
    }
    // Devices, pipes and sockets that cannot be renamed stay where they are.
  }

  if (!TRY(list_folder(source)).empty()) return {};
  std::error_code error;
  fs::remove(source, error);
  if (error) return os_failure(error);
  return {};
}

Status migrate_legacy_data_dir(const fs::path& current_dir) {
  if (!current_dir.has_parent_path() || current_dir.parent_path() == current_dir) return {};
  const fs::path legacy_dir = current_dir.parent_path() / kLegacyAppIdentifier;
  if (!is_existing_folder(legacy_dir)) return {};
  if (legacy_dir.lexically_normal() == current_dir.lexically_normal()) return {};
  if (!entry_exists(current_dir) && !rename_no_replace(legacy_dir, current_dir)) return {};
  return merge_dir_into(legacy_dir, current_dir);
}

Status migrate_legacy_data_dir() {
  const fs::path current_dir = TRY(app_data_dir_path());
  return migrate_legacy_data_dir(current_dir);
}

}  // namespace tarvoni::app
