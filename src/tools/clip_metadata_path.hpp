#pragma once
// The one check before a tool reads a result's metadata.json: the file must exist and lie inside
// the render folder the result belongs to (the default render folder when none is named).
#include <filesystem>
#include <optional>
#include <string>

#include "app/app_handle.hpp"
#include "core/result.hpp"

namespace tarvoni::tools {

// The canonical metadata path; "Metadata clip tidak tersedia." when it does not exist, "Metadata
// clip berada di luar folder hasil Tarvoni." when it lies outside the canonical render folder
// (compared by path components) or is not named exactly "metadata.json"; the output-folder
// resolver's message when the render folder cannot be resolved.
Result<std::filesystem::path> resolve_clip_metadata_path(app::AppHandle& app, const std::string& metadata_path,
                                                         const std::optional<std::string>& render_output_dir);

// Whether `path` lies below `folder` (both lexically normal), compared component by component.
bool is_inside_folder(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace tarvoni::tools
