#pragma once
// The user's folders. Failures read "unknown path", as the known-folder lookups do.
#include <filesystem>
#include <optional>

#include "core/result.hpp"

namespace tarvoni::platform {

// $HOME.
Result<std::filesystem::path> home_dir();
// Per-user local application data: $LOCALAPPDATA when set, else $XDG_DATA_HOME, else
// ~/.local/share.
Result<std::filesystem::path> local_app_data_dir();
// The user's Videos folder: XDG_VIDEOS_DIR from $XDG_CONFIG_HOME/user-dirs.dirs (or the
// environment), else ~/Videos.
Result<std::filesystem::path> videos_dir();
// Per-user data of programs: $XDG_DATA_HOME, else ~/.local/share.
Result<std::filesystem::path> data_dir();
// Per-user state of programs: $XDG_STATE_HOME, else ~/.local/state.
Result<std::filesystem::path> state_dir();
// Private configuration: $XDG_CONFIG_HOME, else ~/.config.
Result<std::filesystem::path> config_dir();
// Per-user cache: $XDG_CACHE_HOME, else ~/.cache.
Result<std::filesystem::path> cache_dir();
// $PROGRAMFILES when set, else nothing (there is no such folder on Linux).
std::optional<std::filesystem::path> program_files_dir();

}  // namespace tarvoni::platform
