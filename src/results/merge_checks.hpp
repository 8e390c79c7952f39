#pragma once
// The checks between a clip merge (or a quality assessment) and the worker: each merge item's
// settings inside their safe bounds with defaults filled in, and every clip an existing MP4
// inside the active render folder.
#include <filesystem>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::results {

// The normalised item: exactly "path" (canonical), "start", "end" (null when absent), "layout",
// "transition", "crop_zoom", "crop_pan_x", "crop_pan_y", "audio_gain_db". A member of the wrong
// JSON type counts as absent. The path is looked at last.
Result<Json> normalize_merge_item(const std::filesystem::path& render_dir, const Json& item);

// The canonical path of an existing regular ".mp4" file (any case) inside the canonical
// `render_dir`.
Result<std::filesystem::path> validate_merge_clip(const std::filesystem::path& render_dir, std::string_view clip_path);

// True when the text holds a control character (U+0000-U+001F, U+007F-U+009F) or one of <>:"/\|?*.
bool sanitize_file_name_chars(std::string_view text);

}  // namespace tarvoni::results
