#include "platform/path_search.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace tarvoni::platform {

namespace {

bool is_executable_file(const std::filesystem::path& candidate) {
  struct stat info {};
  if (::stat(candidate.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return ::access(candidate.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::filesystem::path> find_in_path(std::string_view name) {
  const char* value = std::getenv("PATH");
  // Without PATH, the folders a login shell would give.
  return find_in_path(name, value ? std::string_view(value) : std::string_view("/usr/local/bin:/usr/bin:/bin"));
}

std::optional<std::filesystem::path> find_in_path(std::string_view name, std::string_view path_value) {
  // A name holding a separator is a path, not something to look up.
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  std::size_t start = 0;
  while (start <= path_value.size()) {
    std::size_t end = path_value.find(':', start);
    if (end == std::string_view::npos) end = path_value.size();
    std::string_view folder = path_value.substr(start, end - start);
    // An empty entry would mean the current folder; a program is never looked up there.
    if (!folder.empty()) {
      std::filesystem::path candidate = std::filesystem::path(folder) / name;
      if (is_executable_file(candidate)) return candidate;
    }
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace tarvoni::platform
