#pragma once
// What the two publishing routes share: the clip's digest and the progress of its reading.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tarvoni::commercial {

inline constexpr std::uint64_t kMaxPublishSize = 4'294'967'296;  // 4 GiB, inclusive
inline constexpr std::size_t kHashReadSize = 65'536;

// Two lowercase hexadecimal digits per byte.
std::string to_hex_lower(std::string_view bytes);

// SHA-256 of the whole file as 64 lowercase hexadecimal digits, read in blocks of 64 KiB;
// `open_failure` / `read_failure` are the messages of the two ways it can fail.
Result<std::string> file_sha256_lower(const std::filesystem::path& file, std::string_view open_failure,
                                      std::string_view read_failure);

// SHA-256 of everything `read` gives, as 64 lowercase hexadecimal digits: blocks of at most 64 KiB
// until a read gives nothing. `before_block`, when given, runs before every read and stops the
// digest with its message (a cancelled upload); a failed read answers the reader's message.
using BlockReader = std::function<Result<std::size_t>(char*, std::size_t)>;
Result<std::string> sha256_of_reads(const BlockReader& read, const std::function<Status()>& before_block = {});

// The last extension of the file name (after its last dot) is "mp4" in any letter case.
bool has_mp4_extension(const std::filesystem::path& file);

}  // namespace tarvoni::commercial
