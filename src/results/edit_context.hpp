#pragma once
// The Edit Workspace's data: the editing context of a clip of a finished result, or of a source
// video (with or without the timeline assets: keyframes, filmstrip, waveform), prepared by the
// worker under the edit cache root (<app data>/cache), and the filmstrip's progress while the
// assets are prepared.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_handle.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "processing/worker_launch.hpp"

namespace tarvoni::results {

enum class EditContextKind { Clip, Source };

// The worker in its edit-context mode with `args`; the kind chooses the messages.
Result<Json> run_edit_context_worker(app::AppHandle& app, const std::vector<std::string>& args, EditContextKind kind,
                                     const processing::WorkerSearch& search = {});

// clip_edit_context (without the assets) and clip_edit_assets (with them).
Result<Json> run_clip_edit_context(app::AppHandle& app, std::string_view metadata_path, std::uint64_t clip_index,
                                   const std::optional<std::string>& render_output_dir, bool include_assets,
                                   const processing::WorkerSearch& search = {});

// "WxH" of a size of exactly two values within 16..8192, else "1080x1920".
std::string edit_output_size_text(const std::optional<std::vector<std::uint32_t>>& output_size);

Result<Json> source_edit_context(app::AppHandle& app, std::string_view source_path,
                                 const std::optional<std::vector<std::uint32_t>>& output_size,
                                 std::optional<bool> include_assets, const processing::WorkerSearch& search = {});

// The worker's filmstrip-progress.json of an edit cache folder, or {"complete": false,
// "frames": []} while it does not exist.
Result<Json> clip_edit_asset_progress(std::string_view edit_cache_id);
// The same, with the frames that lie in that edit cache folder allowed for the page.
Result<Json> clip_edit_asset_progress(app::AppHandle& app, std::string_view edit_cache_id);

}  // namespace tarvoni::results
