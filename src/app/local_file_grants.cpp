#include "app/local_file_grants.hpp"

namespace tarvoni::app {

Status check_scope_folder(const ApprovedFolders& approved, const std::filesystem::path& folder) {
  if (folder.empty() || !folder.is_absolute() || !approved.covers(folder)) return fail(std::string(kScopeFolderNotApproved));
  return {};
}

}  // namespace tarvoni::app
