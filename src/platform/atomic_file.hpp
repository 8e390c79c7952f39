#pragma once
// Replacing a file so that a crash leaves either the old or the new content, never a mix:
// write a temporary file in the same folder, fsync it, rename it over the target, fsync the folder.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tarvoni::platform {

// Moves `source` over `target` (same file system), then makes the rename durable.
Status replace_file(const std::filesystem::path& source, const std::filesystem::path& target);

// Writes `bytes` to a new temporary file beside the target, "<target>.<temp_extension>.<6 random
// characters>" (e.g. "hook-queue.json.tmp.Xa81Qz", created exclusively: never an existing file,
// so a user's own "<target>.tmp" is safe), fsyncs and replaces the target with it. A target that
// is a symbolic link is written through: the link stays, the file it points to gets the content.
// An existing target keeps its permissions; a new one gets 0666 before the umask. On failure the
// temporary file is removed and the target is untouched. Messages are the system's error text.
Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes,
                         std::string_view temp_extension = "tmp");
// The same, the new file with `mode` (before the umask), e.g. 0600 for private files; an existing
// target's permissions are kept only as far as `mode` allows them.
Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes, std::string_view temp_extension,
                         unsigned mode);

// Whole file, or the system's error text.
Result<std::string> read_file(const std::filesystem::path& file);

inline constexpr std::string_view kNotARegularFile = "not a regular file";
inline constexpr std::string_view kLinkRefused = "refusing to follow a link";
// "file larger than <max_bytes> bytes"
std::string file_too_large_text(std::uint64_t max_bytes);

// A file that a page or another program may have named: opened without waiting (a FIFO or a
// device never holds the caller up), read only when it is a regular file, and at most
// `max_bytes` (a larger one, or one grown past it while read, fails). With `follow_link` false a
// link as the last component is refused. Messages: the texts above or the system's error text.
Result<std::string> read_regular_file(const std::filesystem::path& file, std::uint64_t max_bytes,
                                      bool follow_link = true);
// The same checks and read for a descriptor already opened that way (O_NONBLOCK); it is closed.
Result<std::string> read_regular_descriptor(int fd, std::uint64_t max_bytes);

}  // namespace tarvoni::platform
