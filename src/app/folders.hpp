#pragma once
// Where the program keeps its own files and where it writes what the user is meant to see.
//
//   application data folder   <local app data>/com.obrelu.zedodavivir
//   legacy data folder        <local app data>/com.zedodavivir.desktop (merged in at start-up)
//   cache folder              <app data>/cache
//   GPU runtime folder        <app data>/gpu/runtime      (handed to the worker)
//   yt-dlp update folder      <app data>/yt-dlp           (handed to the worker)
//   browser profile           <app data>/youtube-browser/chrome
//   migration marker          <app data>/migration_v2_done
//   output root               <Videos>/Zedodavivir
//   default download folder   <output root>/Downloads
//   migration folder          <output root>/_migration (plan.json, manifest.json)
//
// Every "…_path" resolution and every folder here that is not said to be created is only
// resolved. A folder that cannot be resolved gives "unknown path".
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/result.hpp"

namespace tarvoni::app {

inline constexpr std::string_view kAppIdentifier = "com.obrelu.zedodavivir";
inline constexpr std::string_view kLegacyAppIdentifier = "com.zedodavivir.desktop";
inline constexpr std::string_view kOutputRootName = "Zedodavivir";
inline constexpr std::string_view kDownloadsFolderName = "Downloads";
inline constexpr std::string_view kCacheFolderName = "cache";
inline constexpr std::string_view kMigrationMarkerName = "migration_v2_done";
inline constexpr std::string_view kMigrationFolderName = "_migration";
inline constexpr std::string_view kMigrationPlanName = "plan.json";
inline constexpr std::string_view kMigrationManifestName = "manifest.json";
inline constexpr std::string_view kUnsortedFolderName = "_Unsorted";
inline constexpr std::string_view kHighlightsFolderName = "Highlights";
inline constexpr std::string_view kYtDlpFolderName = "yt-dlp";

// The application data folder, not created.
Result<std::filesystem::path> app_data_dir_path();
// The application data folder with every link resolved, as the rules that ask whether a path lies
// inside it compare it (a part that does not exist yet stays as named); nothing when the folder
// cannot be found or resolved.
std::optional<std::filesystem::path> canonical_app_data_dir();
// The application data folder, created with all missing parents (the system's error text when
// that fails).
Result<std::filesystem::path> app_data_dir();
// The parent of the application data folder joined with the legacy identifier; never created.
Result<std::filesystem::path> legacy_data_dir_path();
// <app data>/cache, not created.
Result<std::filesystem::path> cache_dir();
// <app data>/gpu/runtime, not created.
Result<std::filesystem::path> gpu_runtime_dir_path();
// <app data>/yt-dlp, not created.
Result<std::filesystem::path> ytdlp_update_dir_path();
// <app data>/migration_v2_done.
Result<std::filesystem::path> migration_marker_path();

// <Videos>/Zedodavivir, not created.
Result<std::filesystem::path> output_root_dir();
// <output root>/_migration, not created.
Result<std::filesystem::path> migration_dir();

// <app data>/youtube-browser/chrome, not created.
Result<std::filesystem::path> youtube_browser_profile_dir();
// The browser profile folder when its cookie store (Default/Network/Cookies) exists as a regular
// file (links followed); otherwise, and when the profile cannot be resolved, nothing.
std::optional<std::filesystem::path> chrome_profile_cookie_paths();

// Creates the folder with all missing parents; an existing folder is no failure, an existing
// file in its place is ("File exists (os error 17)"). The message is the system's error text, or
// kNulInPathMessage for a path holding a NUL byte (which the system calls would cut short).
Status create_dir_all(const std::filesystem::path& folder);
inline constexpr std::string_view kNulInPathMessage = "file name contained an unexpected NUL byte";

}  // namespace tarvoni::app

// The output-folder resolver, the write probe and the display form live beside the layout.
#include "app/output_dir_resolver.hpp"
