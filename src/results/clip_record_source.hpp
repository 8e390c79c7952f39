#pragma once
// A result's record names its source video, and the worker opens that video on the record's word
// (its frames, filmstrip and sound reach the page). A record is a file in a folder the page can
// reach, so its source is used only where the program itself puts sources: inside an approved
// output folder, inside the program's data folder (its cache and live buffers), a local video the
// program started a clip job on (remembered across restarts), or a file the user picked in a file
// dialog during this run (a relinked source). Every command that runs the worker
// on a clip record's source resolves the record here first.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_handle.hpp"
#include "app/approved_folders.hpp"
#include "core/result.hpp"

namespace tarvoni::results {

inline constexpr std::string_view kClipSourceOutside =
    "Video sumber klip ini berada di luar folder hasil yang disetujui. Hubungkan ulang sumbernya lalu coba lagi.";

// Each source field of the record that names an existing file must name one of the places
// above; kClipSourceOutside otherwise. A field naming nothing that exists (an address, a moved
// file) is left to the worker, which finds no source in it either; a record that cannot be read
// is left to the worker's own refusal.
Status check_clip_record_source(const app::ApprovedFolders& approved, const std::filesystem::path& metadata);

// resolve_clip_metadata_path, then check_clip_record_source on the program's approved folders.
Result<std::filesystem::path> resolve_clip_record_for_source(app::AppHandle& app, std::string_view metadata_path,
                                                             const std::optional<std::string>& render_output_dir);

}  // namespace tarvoni::results
