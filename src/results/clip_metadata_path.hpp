#pragma once
// Finding a result's metadata.json safely. Every command that works on a finished result starts
// here: the file must exist, be named exactly "metadata.json" and lie inside the render output
// root (whole path components compared, links resolved first, so neither a sibling folder "R2"
// nor a link pointing out of the root passes).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_handle.hpp"
#include "app/approved_folders.hpp"
#include "app/result_metadata_limit.hpp"
#include "app/result_record_names.hpp"
#include "core/result.hpp"

namespace tarvoni::results {

inline constexpr std::string_view kMetadataFileName = app::kResultMetadataFileName;
inline constexpr std::string_view kMetadataUnavailable = "Metadata clip tidak tersedia.";
inline constexpr std::string_view kMetadataOutsideResults = "Metadata clip berada di luar folder hasil Tarvoni.";
using app::kMaxMetadataBytes;

// The canonical metadata path, for a result below the render output root resolved from
// `render_output_dir` (absent or blank: the default root). The root is created when missing and
// allowed in the interface's local-file scope.
Result<std::filesystem::path> resolve_clip_metadata_path(app::AppHandle& app, std::string_view metadata_path,
                                                         const std::optional<std::string>& render_output_dir);

// The two halves of resolve_clip_metadata_path, for a caller that checks many metadata files
// against one root: the render output root, then a metadata path checked against it.
Result<std::filesystem::path> resolve_render_root(app::AppHandle& app,
                                                  const std::optional<std::string>& render_output_dir);
Result<std::filesystem::path> resolve_metadata_in_root(std::string_view metadata_path,
                                                       const std::filesystem::path& root);

// The same rule for the commands that change or remove a result and carry no render folder: the
// metadata file must lie inside the default output root or a folder the user approved.
Result<std::filesystem::path> resolve_approved_metadata_path(const app::ApprovedFolders& approved,
                                                             std::string_view metadata_path);

}  // namespace tarvoni::results
