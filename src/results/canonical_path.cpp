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
