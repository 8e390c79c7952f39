#pragma once
// Settings of a worker run that follow from the program's own folders: the yt-dlp update folder
// and the YouTube browser profile in the processing options, and the GPU runtime folder in the
// worker's environment.
#include <filesystem>
#include <string_view>

#include "app/app_handle.hpp"
#include "core/json.hpp"
#include "platform/process.hpp"

namespace tarvoni::app {

inline constexpr std::string_view kGpuRuntimeDirVariable = "ZEDODAVIVIR_GPU_RUNTIME_DIR";

// Option keys.
inline constexpr std::string_view kYoutubeSessionProfileKey = "youtube_session_profile";
inline constexpr std::string_view kYtDlpUpdateDirKey = "ytdlp_update_dir";
inline constexpr std::string_view kYtDlpAutoUpdateKey = "yt_dlp_auto_update";

// The options with "youtube_session_profile" (when the profile's cookie store exists) and
// "ytdlp_update_dir" (unless "yt_dlp_auto_update" is false, which removes it). Options that are
// no object come back unchanged. Never fails.
Json ytdlp_settings(AppHandle& app, Json options);

// Sets ZEDODAVIVIR_GPU_RUNTIME_DIR = <app_data_folder>/gpu/runtime on the command (replacing an
// earlier value of that variable); the folder is neither created nor tested.
void gpu_runtime_dir(platform::ProcessOptions& command, const std::filesystem::path& app_data_folder);

}  // namespace tarvoni::app
