#include "shell/local_file_scope.hpp"

#include <algorithm>
#include <system_error>

namespace tarvoni::shell {

namespace fs = std::filesystem;

namespace {

bool has_parent_component(const fs::path& path) {
  return std::any_of(path.begin(), path.end(), [](const fs::path& part) { return part == ".."; });
}

// Existing parts resolved through their links; the rest kept lexically (already free of "..").
fs::path canonical_folder(const fs::path& folder) {
  std::error_code error;
  fs::path resolved = fs::weakly_canonical(folder, error);
  return error ? folder.lexically_normal() : resolved;
}

}  // namespace

bool path_is_within(const fs::path& inner, const fs::path& outer) {
  auto inner_it = inner.begin();
  for (auto outer_it = outer.begin(); outer_it != outer.end(); ++outer_it) {
    if (outer_it->empty()) continue;  // trailing separator of "/a/b/"
    if (inner_it == inner.end() || *inner_it != *outer_it) return false;
    ++inner_it;
  }
  return true;
}

LocalFileScope::LocalFileScope(std::vector<fs::path> folders) {
  for (const auto& folder : folders) (void)allow_directory(folder);
}

Status LocalFileScope::allow_directory(const fs::path& folder) {
  if (folder.empty() || !folder.is_absolute()) return fail("path must be absolute: " + folder.string());
  if (has_parent_component(folder)) return fail("path must not contain '..': " + folder.string());
  std::lock_guard lock(mutex_);
  fs::path normal = folder.lexically_normal();
  if (std::find(folders_.begin(), folders_.end(), normal) == folders_.end()) folders_.push_back(normal);
  return {};
}

std::vector<fs::path> LocalFileScope::folders() const {
  std::lock_guard lock(mutex_);
  return folders_;
}

Result<fs::path> LocalFileScope::resolve(const fs::path& requested) const {
  const std::string refused = "path not allowed on the configured scope: " + requested.string();
  if (requested.empty() || !requested.is_absolute() || has_parent_component(requested)) return fail(refused);
  std::error_code error;
  fs::path file = fs::canonical(requested, error);
  if (error) return fail(refused);
  if (!fs::is_regular_file(file, error)) return fail(refused);
  for (const auto& folder : folders()) {
    if (path_is_within(file, canonical_folder(folder))) return file;
  }
  return fail(refused);
}

}  // namespace tarvoni::shell
