#include "app/approved_folders.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <system_error>
#include <utility>

#include "app/folders.hpp"
#include "app/output_dir_resolver.hpp"
#include "core/json.hpp"
#include "core/path_containment.hpp"
#include "platform/atomic_file.hpp"
#include "platform/known_folders.hpp"

namespace tarvoni::app {

namespace fs = std::filesystem;

namespace {

// Trees of the operating system: nothing at or below them is a place for results.
constexpr std::array<std::string_view, 16> kSystemTrees = {"bin",   "boot",   "dev",  "etc",  "lib", "lib32",
                                                           "lib64", "libx32", "proc", "sbin", "sys", "usr",
                                                           "var",   "run",    "snap", "root"};

// Removable drives are mounted here on some systems; below it is the user's data.
constexpr std::string_view kRemovableMounts = "/run/media";

std::optional<fs::path> canonical_folder(const fs::path& folder) {
  std::error_code error;
  fs::path canonical = fs::canonical(folder, error);
  if (error || !fs::is_directory(canonical, error) || error) return std::nullopt;
  return canonical;
}

// The canonical form when the path exists, else the path with "." and ".." folded.
fs::path best_canonical(const fs::path& path) {
  std::error_code error;
  fs::path canonical = fs::canonical(path, error);
  return error ? path.lexically_normal() : canonical;
}

std::optional<fs::path> current_home() {
  auto home = platform::home_dir();
  if (!home || home->empty()) return std::nullopt;
  return best_canonical(*home);
}

// Where programs keep their data, state, configuration and caches (as the environment places
// them), and this program's own data folder: never a place for results, nor inside one.
std::vector<fs::path> current_program_folders() {
  std::vector<fs::path> folders;
  for (auto folder : {platform::local_app_data_dir(), platform::data_dir(), platform::state_dir(),
                      platform::config_dir(), platform::cache_dir(), app_data_dir_path()}) {
    if (folder && folder->is_absolute()) folders.push_back(best_canonical(*folder));
  }
  return folders;
}

std::vector<fs::path> read_store(const fs::path& store_file, const std::optional<fs::path>& home) {
  std::vector<fs::path> folders;
  if (store_file.empty()) return folders;
  auto text = platform::read_file(store_file);
  if (!text) return folders;  // not saved yet
  const auto parsed = parse_json(*text);
  const Json* list = parsed && parsed->is_object() && parsed->contains("folders") ? &(*parsed)["folders"] : nullptr;
  if (!list || !list->is_array()) {
    std::fprintf(stderr, "approved folders: %s is not a folder list; starting empty\n", store_file.c_str());
    return folders;
  }
  for (const auto& entry : *list) {
    if (!entry.is_string()) continue;
    fs::path folder(entry.get<std::string>());
    // A list edited by hand cannot approve what approve() would refuse.
    if (!folder.is_absolute() ||
        is_protected_folder(folder.lexically_normal(), home.value_or(fs::path()), current_program_folders()))
      continue;
    folders.push_back(folder.lexically_normal());
  }
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  return folders;
}

}  // namespace

bool is_protected_folder(const fs::path& folder, const fs::path& home, const std::vector<fs::path>& program_folders) {
  if (!folder.is_absolute()) return true;
  std::vector<std::string> parts;
  for (const auto& part : folder.relative_path()) {
    if (!part.empty()) parts.push_back(part.string());
  }
  // The root and every top-level folder (/home, /tmp, /mnt, /media, /opt ...).
  if (parts.size() <= 1) return true;
  // Hidden folders and everything in them (~/.ssh, ~/.config, ~/.docker, a project's .git ...).
  if (std::any_of(parts.begin(), parts.end(), [](const std::string& part) { return part.starts_with('.'); }))
    return true;
  // Programs' own folders, and the folders that hold them (approving those would approve them).
  for (const auto& place : program_folders) {
    if (!place.empty() && (path_is_within(folder, place) || path_is_within(place, folder))) return true;
  }
  // The home folder and its parents: approving them would approve every file of the user.
  if (!home.empty() && path_is_within(home, folder)) return true;
  // Snap packages keep each program's data in ~/snap.
  if (!home.empty() && path_is_within(folder, home / "snap")) return true;
  if (!home.empty() && path_is_within(folder, home)) return false;
  if (path_is_within(folder, fs::path(kRemovableMounts)) && parts.size() > 2) return false;
  return std::find(kSystemTrees.begin(), kSystemTrees.end(), parts.front()) != kSystemTrees.end();
}

ApprovedFolders::ApprovedFolders(fs::path store_file, fs::path default_root)
    : store_file_(std::move(store_file)),
      default_root_(std::move(default_root)),
      folders_(read_store(store_file_, current_home())) {}

Status ApprovedFolders::approve(const fs::path& folder) {
  const auto canonical = canonical_folder(folder);
  if (!canonical) return fail(std::string(kApprovedFolderUnavailable));
  if (is_protected_folder(*canonical, current_home().value_or(fs::path()), current_program_folders()))
    return fail(std::string(kApprovedFolderRefused));
  // Said now, not by the first job that fails to write there.
  if (!is_dir_writable(*canonical)) return fail(std::string(kApprovedFolderUnwritable));

  std::lock_guard lock(mutex_);
  if (covers_locked(*canonical)) return {};
  if (store_file_.empty()) return fail(std::string(kApprovedFolderUnavailable));

  std::vector<fs::path> updated = folders_;
  updated.push_back(*canonical);
  std::sort(updated.begin(), updated.end());

  Json list = Json::array();
  for (const auto& entry : updated) list.push_back(entry.string());
  TRY_STATUS(create_dir_all(store_file_.parent_path()));
  TRY_STATUS(platform::write_file_atomic(store_file_, to_pretty_json(Json{{"folders", list}}), "tmp", 0600));
  folders_ = std::move(updated);
  return {};
}

bool ApprovedFolders::covers(const fs::path& canonical_path) const {
  std::lock_guard lock(mutex_);
  return covers_locked(canonical_path);
}

bool ApprovedFolders::covers_locked(const fs::path& canonical_path) const {
  if (!canonical_path.is_absolute()) return false;
  // The default root may be a link, or may not exist yet: compare with its present form.
  if (!default_root_.empty() && path_is_within(canonical_path, best_canonical(default_root_))) return true;
  return std::any_of(folders_.begin(), folders_.end(),
                     [&](const fs::path& folder) { return path_is_within(canonical_path, folder); });
}

std::vector<fs::path> ApprovedFolders::folders() const {
  std::lock_guard lock(mutex_);
  return folders_;
}

ApprovedFolders& approved_folders() {
  // One list per place it is kept, so that a change of the user's folders (a test's temporary
  // home) reads the list kept there.
  static std::mutex lists_mutex;
  static std::map<std::pair<fs::path, fs::path>, std::unique_ptr<ApprovedFolders>> lists;
  auto data = app_data_dir_path();
  auto root = output_root_dir();
  const fs::path store = data ? *data / kApprovedFoldersFileName : fs::path();
  const fs::path default_root = root ? *root : fs::path();
  std::lock_guard lock(lists_mutex);
  auto& list = lists[{store, default_root}];
  if (!list) list = std::make_unique<ApprovedFolders>(store, default_root);
  return *list;
}

}  // namespace tarvoni::app
