#include "results/canonical_path.hpp"

#include <cerrno>

#include "core/utf8.hpp"

namespace tarvoni::results {

namespace fs = std::filesystem;

std::expected<fs::path, std::error_code> canonical_path(const fs::path& path) {
  if (path.empty()) return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
  std::error_code error;
  fs::path canonical = fs::canonical(path, error);
  if (error) return std::unexpected(error);
  return canonical;
}

std::expected<fs::path, std::error_code> CanonicalPaths::of(const fs::path& path) {
  const fs::path name = path.filename();
  if (!path.is_absolute() || name.empty() || name == "." || name == "..") return canonical_path(path);
  const fs::path parent = path.parent_path();
  auto folder = folders_.find(parent.native());
  if (folder == folders_.end()) folder = folders_.emplace(parent.native(), canonical_path(parent)).first;
  if (!folder->second) return std::unexpected(folder->second.error());
  fs::path file = *folder->second / name;
  std::error_code error;
  const auto status = fs::symlink_status(file, error);
  if (error) return std::unexpected(error);
  if (!fs::exists(status)) return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
  if (fs::is_symlink(status)) return canonical_path(file);
  return file;
}

bool is_not_found(const std::error_code& error) {
  return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

std::string lowered_extension(const fs::path& path) {
  const std::string name = path.filename().string();
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return ascii_lower(std::string_view(name).substr(dot + 1));
}

}  // namespace tarvoni::results
