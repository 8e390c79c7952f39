#pragma once
// Copies of files the user picked, kept in the application's own folders so that later worker
// runs read a stable copy: the channel logo printed on clips, and the music and narration of the
// Edit Workspace. Both copies land under a temporary name in the target folder and are renamed
// into place, so a stored name never holds a partial copy: a crash or a full disk leaves the
// earlier logo, and never a half music file that a later import would reuse.
#include <string>
#include <string_view>

#include "app/app_handle.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::results {

inline constexpr std::uint64_t kMaxLogoBytes = 8ull * 1024 * 1024;
inline constexpr std::uint64_t kMaxMusicBytes = 200ull * 1024 * 1024;

// Both copies are granted to the page, so the page cannot name just any file: only one the user
// picked in the host's own file dialog.
inline constexpr std::string_view kLogoNotPicked = "Logo harus dipilih lewat dialog file.";
inline constexpr std::string_view kMusicNotPicked = "Musik harus dipilih lewat dialog file.";

// Stores the image as <app data>/cache/brand-logo.<lowered extension> and answers that path;
// the logos of other extensions are removed once the new one is in place.
Result<std::string> import_brand_logo(std::string_view source);

// Stores the audio file the user picked in the file dialog in the editor music folder under a name derived from its
// canonical path, size and modification time (the same file again reuses the stored copy) and answers
// {"name": <file name without extension, or "Musik">, "path": <stored copy>}.
Result<OrderedJson> import_edit_music(app::AppHandle& app, std::string_view path);

// The stored name: 16 lower-case hexadecimal digits of SipHash-1-3 (keys zero) over the
// canonical path, the size and the modification time (100 ns since 1601), then "." and the
// lowered extension.
std::string edit_music_file_name(const std::filesystem::path& canonical_source, std::uint64_t size,
                                 std::uint64_t windows_file_time, std::string_view lowered_extension);

}  // namespace tarvoni::results
