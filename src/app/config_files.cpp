#include "app/config_files.hpp"

#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "app/approved_folders.hpp"
#include "app/folders.hpp"
#include "app/local_file_grants.hpp"
#include "app/result_record_names.hpp"
#include "core/os_error.hpp"
#include "core/path_containment.hpp"
#include "platform/atomic_file.hpp"

namespace tarvoni::app {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNotJsonExtension = "File harus memakai ekstensi .json.";
constexpr const char* kTooLarge = "Konfigurasi terlalu besar.";
constexpr const char* kNotJson = "Isi konfigurasi bukan JSON valid.";

}  // namespace

Status require_json_extension(std::string_view path) {
  // The last component; trailing slashes do not make one of their own.
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  const std::string_view name = path.substr(path.find_last_of('/') + 1);  // npos + 1 == 0
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return fail(kNotJsonExtension);
  const std::string_view extension = name.substr(dot + 1);
  if (extension.size() != 4) return fail(kNotJsonExtension);
  for (std::size_t i = 0; i < 4; ++i) {
    char c = extension[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != "json"[i]) return fail(kNotJsonExtension);
  }
  return {};
}

Status check_configuration_place(std::string_view path) {
  const fs::path file{std::string(path)};
  if (!file.is_absolute() || !file.has_filename()) return fail(std::string(kConfigurationPlaceRefused));
  // Where the file would be: its folder with links resolved, the name as given.
  std::error_code error;
  const fs::path folder = fs::weakly_canonical(file.lexically_normal().parent_path(), error);
  if (error) return fail(std::string(kConfigurationPlaceRefused));
  const fs::path place = folder / file.filename();
  const std::optional<fs::path> data_folder = canonical_app_data_dir();
  // Never the list of approved folders itself, whatever else would allow the place (a pick in a
  // save dialog, an approved folder holding the data folder): a page would widen its own grant
  // with it.
  if (data_folder && place == *data_folder / std::string(kApprovedFoldersFileName))
    return fail(std::string(kConfigurationPlaceRefused));
  if (was_chosen_in_dialog(file) || approved_folders().covers(place)) return {};
  if (data_folder && path_is_within(place, *data_folder)) return {};
  return fail(std::string(kConfigurationPlaceRefused));
}

Status check_configuration_outside_results(std::string_view path) {
  const fs::path file{std::string(path)};
  std::string name = file.filename().string();
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (name == kResultMetadataFileName) return fail(std::string(kConfigurationInResultRefused));
  std::error_code error;
  const fs::path folder = fs::weakly_canonical(fs::absolute(file, error).lexically_normal().parent_path(), error);
  if (error) return fail(std::string(kConfigurationInResultRefused));
  // The root whose folders are looked at, from the file's folder up: the deepest approved folder
  // or the data folder holding it; none outside them.
  const ApprovedFolders& approved = approved_folders();
  std::vector<fs::path> roots = approved.folders();
  roots.push_back(approved.default_root());
  if (auto data = canonical_app_data_dir()) roots.push_back(*data);
  fs::path top = folder;
  for (const fs::path& given : roots) {
    std::error_code root_error;
    const fs::path root = fs::weakly_canonical(given, root_error);
    if (!root_error && path_is_within(folder, root) && path_is_within(top, root)) top = root;
  }
  for (fs::path at = folder;; at = at.parent_path()) {
    std::error_code look_error;
    if (fs::exists(fs::symlink_status(at / std::string(kResultMetadataFileName), look_error)))
      return fail(std::string(kConfigurationInResultRefused));
    if (at == top || at == at.parent_path()) break;
  }
  return {};
}

Result<Json> read_configuration_file(std::string_view path) {
  TRY_STATUS(require_json_extension(path));
  const fs::path file{std::string(path)};
  auto read = platform::read_regular_file(file, kConfigurationFileMaxBytes, false);
  if (!read && read.error() == platform::file_too_large_text(kConfigurationFileMaxBytes)) return fail(kTooLarge);
  const std::string bytes = TRY(std::move(read));
  // A byte-order mark is no part of a JSON text (the parser would skip it silently).
  if (bytes.starts_with("\xEF\xBB\xBF")) return fail(kNotJson);
  auto value = parse_json_strict(bytes);
  if (!value) return fail(kNotJson);
  return std::move(*value);
}

Status write_configuration_file(std::string_view path, const Json& value) {
  TRY_STATUS(require_json_extension(path));
  std::string text;
  try {
    text = to_pretty_json(value);
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
  if (text.size() > kConfigurationFileMaxBytes) return fail(kTooLarge);
  TRY_STATUS(check_configuration_outside_results(path));
  const fs::path file{std::string(path)};
  std::error_code link_error;
  if (fs::is_symlink(fs::symlink_status(file, link_error))) return fail(std::string(platform::kLinkRefused));
  if (file.has_parent_path()) {
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    if (error) return fail(os_error_text(error));
  }
  return platform::write_file_atomic(file, text);
}

}  // namespace tarvoni::app
