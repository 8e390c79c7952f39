#pragma once
// The local-file scope: the folders whose files the interface may load through the local-file
// scheme. It starts with the configured entries and only ever grows. A request is served only when
// the file's canonical path (symbolic links resolved) lies inside the canonical form of an allowed
// folder, so neither ".." nor a link pointing elsewhere escapes it.
#include <filesystem>
#include <mutex>
#include <vector>

#include "core/result.hpp"

namespace tarvoni::shell {

class LocalFileScope {
 public:
  LocalFileScope() = default;
  explicit LocalFileScope(std::vector<std::filesystem::path> folders);

  // Allows the folder and everything below it. The folder must be an absolute path; it need not
  // exist yet (an output folder may be created after it was allowed).
  Status allow_directory(const std::filesystem::path& folder);

  // The canonical path of an existing regular file inside the scope, or the refusal text.
  Result<std::filesystem::path> resolve(const std::filesystem::path& requested) const;

  std::vector<std::filesystem::path> folders() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::filesystem::path> folders_;
};

// True when `inner` equals `outer` or lies below it, comparing whole path components.
bool path_is_within(const std::filesystem::path& inner, const std::filesystem::path& outer);

}  // namespace tarvoni::shell
