#pragma once
#include <cstdint>
#include <filesystem>

#include "core/result.hpp"

namespace tarvoni::platform {

// Bytes free to the current user on the volume holding `path` (statvfs f_bavail * f_frsize).
Result<std::uint64_t> free_disk_space(const std::filesystem::path& path);

}  // namespace tarvoni::platform
