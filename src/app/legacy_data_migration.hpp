#pragma once
// Bringing the data folder of earlier releases (kept under an older identifier, beside today's
// data folder) into today's data folder at every start, without overwriting anything.
#include <filesystem>

#include "core/result.hpp"

namespace tarvoni::app {

// Resolves the application data folder (without creating it) and migrates its legacy sibling.
// Fails with the resolver's message ("unknown path") or the first file-system error.
Status migrate_legacy_data_dir();

// The same for a given current folder, whose legacy sibling is named by kLegacyAppIdentifier
// (app/folders.hpp): when it does not exist yet the legacy folder is renamed
// into place; otherwise the legacy folder is merged into it.
Status migrate_legacy_data_dir(const std::filesystem::path& current_dir);

// Moves every entry of `source` into `target` that `target` does not hold yet, merging folders
// that both hold; links are never followed, moved or copied. Entries that clash stay in
// `source`; an emptied `source` is removed. Returns the first error (the system's error text).
Status merge_dir_into(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace tarvoni::app
