#pragma once
// What may join the interface's local-file scope while the program runs. A page asks for folders
// indirectly (an output folder named in a command), so a folder joins only when it lies inside
// the output root or a folder the user picked in the host's folder dialog: never, say, "~/.ssh"
// because a page named it as a render folder.
#include <filesystem>
#include <string_view>

#include "app/approved_folders.hpp"
#include "core/result.hpp"

namespace tarvoni::app {

inline constexpr std::string_view kScopeFolderNotApproved = "folder ini belum dipilih pengguna lewat dialog folder";

// Allowed, or kScopeFolderNotApproved. `folder` is canonical (links resolved).
Status check_scope_folder(const ApprovedFolders& approved, const std::filesystem::path& folder);

// The files the user picked in a file dialog (open or save) while the program runs, by the
// absolute path the dialog answered: a page may name such a file although it lies elsewhere.
void note_dialog_file(const std::filesystem::path& file);
bool was_chosen_in_dialog(const std::filesystem::path& file);
// For a file the host copies into its own folders and grants to the page (the logo, the editor's
// music): nothing, or `refusal` when the user did not pick `file` in a file dialog. Nothing about
// the file itself is looked at, so a page learns nothing of files it names.
Status require_dialog_pick(const std::filesystem::path& file, std::string_view refusal);

}  // namespace tarvoni::app
