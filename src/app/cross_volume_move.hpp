#pragma once
// Moving a file or a folder tree without ever losing or replacing anything, also between two
// file systems (a Videos folder on another disk than the data folder), where a plain rename
// cannot work.
#include <filesystem>
#include <functional>
#include <system_error>

#include "core/result.hpp"

namespace tarvoni::app {

// A rename that answers an empty error code on success. Injectable so tests can play a move
// across volumes (EXDEV) without a second file system.
using RenameFunction =
    std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)>;

// rename() that fails with EEXIST instead of replacing an entry that exists at `to` (plain POSIX
// rename silently replaces files and empty folders).
std::error_code rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies `from` (a file, a folder tree, or a link as a link) to a hidden temporary name beside
// `to`, flushes it to disk, puts it in place without replacing anything and only then removes
// `from`. A failure before the copy is in place removes the partial copy and leaves `from` as it
// was; the original is never removed before its complete copy stands at `to`.
Status copy_then_remove(const std::filesystem::path& from, const std::filesystem::path& to);

// Renames `from` to `to` (never replacing); when they are on different file systems, moves by
// copy_then_remove. Messages are the system's error text.
Status move_path(const std::filesystem::path& from, const std::filesystem::path& to,
                 const RenameFunction& rename = rename_no_replace);

}  // namespace tarvoni::app
