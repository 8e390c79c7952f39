#pragma once
// Replacing a file so that a crash leaves either the old or the new content, never a mix:
// write a temporary file in the same folder, fsync it, rename it over the target, fsync the folder.
#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace tarvoni::platform {

// Moves `source` over `target` (same file system), then makes the rename durable.
Status replace_file(const std::filesystem::path& source, const std::filesystem::path& target);

// Writes `bytes` to "<target>.<temp_extension>" (e.g. "hook-queue.json.tmp"), fsyncs and replaces
// `target` with it. On failure the temporary file is removed and `target` is untouched.
// Messages are the system's error text.
Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes,
                         std::string_view temp_extension = "tmp");
// The same, creating the new file with `mode` (before the umask), e.g. 0600 for private files.
// Two writers of one target must not run at the same time (they share the temporary name).
Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes,
                         std::string_view temp_extension, unsigned mode);

// Whole file, or the system's error text.
Result<std::string> read_file(const std::filesystem::path& file);

}  // namespace tarvoni::platform
