#pragma once
// The folders the user approved for results: the default output root, plus every render folder
// the user picked in the host's own folder dialog. It is the host's own list, kept in the
// application data folder across restarts, and it answers one question for the operations that
// reach into a result folder (relink, delete, the local-file scope, configuration files): does
// this canonical path lie inside a folder the user approved? A page never adds to it: a folder it
// names (a saved or imported configuration's) is approved only once the user picks it in the
// dialog.
//
// The home folder itself, its parents, the file-system root, the top-level folders, the system
// trees (/usr, /etc, /var, ...), hidden folders, the data, state, configuration and cache folders
// of programs (the XDG folders wherever the environment puts them, ~/snap) and the program's own
// data folder, with the folders holding them, are never approved, whoever asks, and are dropped
// when a stored list names them.
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "core/path_containment.hpp"
#include "core/result.hpp"

namespace tarvoni::app {

inline constexpr std::string_view kApprovedFoldersFileName = "approved-folders.json";

inline constexpr std::string_view kApprovedFolderUnavailable = "Folder tidak tersedia.";
inline constexpr std::string_view kApprovedFolderRefused =
    "Folder ini tidak dapat dipakai untuk hasil: pilih folder di dalam folder home atau di drive lain, "
    "bukan folder home itu sendiri, folder tersembunyi, folder data atau konfigurasi program, atau folder sistem.";
inline constexpr std::string_view kApprovedFolderUnwritable =
    "Folder ini tidak dapat ditulis: pilih folder lain untuk hasil.";

class ApprovedFolders {
 public:
  // The list kept in `store_file` (read now; a missing or unreadable file gives an empty list).
  // `default_root` is always approved, whether it exists yet or not.
  ApprovedFolders(std::filesystem::path store_file, std::filesystem::path default_root);

  // Adds an existing folder (made canonical, links resolved) and saves the list: only for a folder
  // the user picked in the host's folder dialog. Approving a folder again, or one inside a folder
  // already approved, changes nothing. Fails with kApprovedFolderUnavailable for a path that is no
  // existing folder, kApprovedFolderRefused for a protected folder (see above),
  // kApprovedFolderUnwritable when a probe file cannot be made and removed there, or the system's
  // error text when the list cannot be saved (the folder is then not approved). Touches the disk:
  // never on the main thread.
  Status approve(const std::filesystem::path& folder);

  // True when the canonical path equals, or lies below, the default output root or an approved
  // folder (whole components compared: "R2" is not inside "R").
  bool covers(const std::filesystem::path& canonical_path) const;

  // The approved folders, without the default root, sorted.
  std::vector<std::filesystem::path> folders() const;

  const std::filesystem::path& default_root() const { return default_root_; }

 private:
  bool covers_locked(const std::filesystem::path& canonical_path) const;

  std::filesystem::path store_file_;
  std::filesystem::path default_root_;
  mutable std::mutex mutex_;
  std::vector<std::filesystem::path> folders_;
};

// True for a canonical folder that may never be approved (see above), given the user's home and
// the programs' folders (canonical).
bool is_protected_folder(const std::filesystem::path& canonical_folder, const std::filesystem::path& home,
                         const std::vector<std::filesystem::path>& program_folders = {});

// The program's list: <app data>/approved-folders.json with <Videos>/Zedodavivir as the default
// root, opened on first use. When the data folder cannot be resolved, the list is empty and cannot
// be saved (approving a folder outside the default root fails with kApprovedFolderUnavailable).
ApprovedFolders& approved_folders();

}  // namespace tarvoni::app
