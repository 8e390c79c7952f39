/*
 * Decides whether a folder or a file named by a caller may be used. Folders are resolved and then
 * compared with the approved folders; files are looked up in a mutex-guarded set in memory, so a
 * pick must be noted before it is asked about.
 */
#include "app/local_file_grants.hpp"

#include <mutex>
#include <set>

#include "app/app_handle.hpp"

namespace tarvoni::app {

Status check_scope_folder(const ApprovedFolders& approved, const std::filesystem::path& folder) {
  if (folder.empty() || !folder.is_absolute() || !approved.covers(folder))
    return fail(std::string(kScopeFolderNotApproved));
  return {};
}

namespace {

std::mutex chosen_mutex;
std::set<std::filesystem::path>& chosen_files() {
  static std::set<std::filesystem::path> files;
  return files;
}

}  // namespace

void note_dialog_file(const std::filesystem::path& file) {
  if (!file.is_absolute()) return;
  std::lock_guard lock(chosen_mutex);
  // Noting and asking use the same normal form, so "/a/./b" noted here matches "/a/b" asked later.
  chosen_files().insert(file.lexically_normal());
}

bool was_chosen_in_dialog(const std::filesystem::path& file) {
  if (!file.is_absolute()) return false;
  std::lock_guard lock(chosen_mutex);
  return chosen_files().contains(file.lexically_normal());
}

Status require_dialog_pick(const std::filesystem::path& file, std::string_view refusal) {
  if (!was_chosen_in_dialog(file)) return fail(std::string(refusal));
  return {};
}

Status AppHandle::check_local_directory(const std::filesystem::path& folder) {
  std::error_code error;
  // weakly_canonical accepts a folder that does not exist yet, which resolve_output_dir needs, as
  // it asks before creating.
  std::filesystem::path canonical = std::filesystem::weakly_canonical(folder, error);
  if (error) canonical = folder.lexically_normal();
  return check_scope_folder(approved_folders(), canonical);
}

}  // namespace tarvoni::app
