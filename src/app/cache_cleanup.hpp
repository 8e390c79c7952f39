#pragma once
// Removal of stale folders from the cache (downloaded sources, previews, edit caches, imported
// editor music). Only folders directly inside the cache folder are removed; files lying there,
// links and everything outside the cache are never touched.
#include <chrono>
#include <cstdint>
#include <filesystem>

#include "app/app_handle.hpp"
#include "core/result.hpp"

namespace tarvoni::app {

using FileTime = std::chrono::sys_time<std::chrono::nanoseconds>;

inline constexpr std::string_view kEditMusicFolderName = "edit-music";

// <cache>/edit-music, not created.
Result<std::filesystem::path> edit_music_dir(AppHandle& app);

// Removes every folder directly inside the cache folder in which nothing was written for
// `retention_days` (0 counts as 1, more than 365 as 365) and answers how many were removed.
// A missing cache folder answers 0.
Result<std::uint64_t> cleanup_cache(AppHandle& app, std::uint64_t retention_days);
Result<std::uint64_t> cleanup_cache(AppHandle& app, std::uint64_t retention_days, FileTime now);

// The newest last-write time of the path itself and of everything below it; links count with
// their own time and are not followed. Any entry that cannot be read fails the whole answer.
Result<FileTime> newest_modified_time(const std::filesystem::path& path);

}  // namespace tarvoni::app
