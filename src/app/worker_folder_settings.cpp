/*
 * Fills in the settings of a worker run that depend on folders: entries in its JSON options and
 * one environment variable. Paths enter the options as text made valid UTF-8, while the variable
 * keeps the path's native bytes.
 */
#include "app/worker_folder_settings.hpp"

#include <algorithm>
#include <string>

#include "app/folders.hpp"
#include "core/utf8.hpp"

namespace tarvoni::app {

namespace fs = std::filesystem;

namespace {

// A path may hold bytes that are not UTF-8, and nlohmann's dump throws on those by default.
std::string path_text(const fs::path& path) { return utf8_lossy(path.native()); }

}  // namespace

Json ytdlp_settings(AppHandle& /*app*/, Json options) {
  if (!options.is_object()) return options;

  // Stands before the auto-update test, whose early return would otherwise skip it.
  if (auto profile = chrome_profile_cookie_paths())
    options[std::string(kYoutubeSessionProfileKey)] = path_text(*profile);

  auto auto_update = options.find(kYtDlpAutoUpdateKey);
  // Only a boolean false switches updates off; a missing key or a value of another type counts as
  // on.
  if (auto_update != options.end() && auto_update->is_boolean() && !auto_update->get<bool>()) {
    options.erase(std::string(kYtDlpUpdateDirKey));
    return options;
  }

  // A folder that cannot be resolved leaves the options as they are.
  if (auto app_data = app_data_dir_path())
    options[std::string(kYtDlpUpdateDirKey)] = path_text(*app_data / kYtDlpFolderName);
  return options;
}

void gpu_runtime_dir(platform::ProcessOptions& command, const fs::path& app_data_folder) {
  const std::string name(kGpuRuntimeDirVariable);
  std::string value = (app_data_folder / "gpu" / "runtime").native();
  auto& environment = command.environment;
  // Looks for an earlier entry so that a second call changes it instead of adding another.
  auto existing =
      std::find_if(environment.begin(), environment.end(), [&](const auto& entry) { return entry.first == name; });
  if (existing != environment.end())
    existing->second = std::move(value);
  else
    environment.emplace_back(name, std::move(value));
}

}  // namespace tarvoni::app
