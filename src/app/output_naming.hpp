#pragma once
// How the output migration names the new places of the old output root's entries: safe folder
// names, names made unique against what exists and what the plan already handed out, the folder
// of a result (render class / category / title) from its metadata.json, the title of an older
// highlight file, and the key of a result's editor caches.
//
// Pure apart from reading metadata.json and asking whether a path exists; nothing is created,
// moved or written.
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace tarvoni::app {

// Paths the current migration plan has already handed out.
using TakenSet = std::set<std::filesystem::path>;

// Render classes of the new layout ("GPU_STRICT" is never produced by result_target_dir).
inline constexpr std::string_view kRenderClassHybrid = "HYBRID";
inline constexpr std::string_view kRenderClassGpu = "GPU";
inline constexpr std::string_view kRenderClassGpuEnc = "GPU_ENC";
inline constexpr std::string_view kRenderClassGpuStrict = "GPU_STRICT";
inline constexpr std::string_view kRenderClassCpuOnly = "CPU_ONLY";

// A folder name of 1 to 80 ASCII characters: letters, digits, blanks, "(", ")", "-", "_";
// "video" when nothing is left.
std::string sanitize_folder_name(std::string_view text);

// parent/<sanitized name>, or parent/<first 72 chars> (n) for n = 2, 3, …: the first candidate
// that neither exists nor is taken. The answer is added to `taken`.
std::filesystem::path unique_folder_name(const std::filesystem::path& parent, std::string_view name, TakenSet& taken);

// The result folder's metadata.json, or an empty object when it cannot be read or is no JSON.
Json read_result_description(const std::filesystem::path& result_folder);

// "HYBRID", "GPU", "GPU_ENC" or "CPU_ONLY" from the first clip of a result description.
std::string_view render_class_of(const Json& description);

// <output root>/<render class>/<category>/<unique title>, added to `taken`.
std::filesystem::path result_target_dir(const std::filesystem::path& output_root,
                                        const std::filesystem::path& result_folder, TakenSet& taken);

// "Highlights Talk.preview.mp4" -> "Talk" (may be empty; not sanitized).
std::string highlight_file_title(std::string_view file_name);

// 24 lower-case hexadecimal digits naming a result's editor caches, from its source path moved
// along with the result (old folder -> new path).
std::string edit_cache_key(const std::filesystem::path& result_folder, const std::filesystem::path& new_path);

}  // namespace tarvoni::app
