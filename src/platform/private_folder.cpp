/*
 * Creates uniquely named folders and deletes each with its contents when the owning object goes.
 * An empty path means nothing is owned; moving from an object leaves it so, which keeps one folder
 * from being removed twice.
 */
#include "platform/private_folder.hpp"

#include <stdlib.h>

#include <string>
#include <system_error>
#include <utility>

#include "core/os_error.hpp"

namespace tarvoni::platform {

namespace fs = std::filesystem;

fs::path system_temp_folder() {
  std::error_code error;
  // With an error code, a TMPDIR that is no directory leads to the fallback instead of an
  // exception.
  fs::path folder = fs::temp_directory_path(error);
  return error || folder.empty() ? fs::path("/tmp") : folder;
}

Result<PrivateFolder> PrivateFolder::make_in(const fs::path& parent, std::string_view prefix) {
  std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp overwrites the six X's in place, so "/tmp/job-XXXXXX" may become "/tmp/job-a1B2c3",
  // and pattern then holds the real name.
  if (::mkdtemp(pattern.data()) == nullptr) return fail(last_os_error_text());
  return PrivateFolder(fs::path(std::move(pattern)));
}

Result<PrivateFolder> PrivateFolder::make_temporary(std::string_view prefix) {
  return make_in(system_temp_folder(), prefix);
}

PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}

PrivateFolder& PrivateFolder::operator=(PrivateFolder&& other) noexcept {
  if (this != &other) {
    // The folder held so far must go before its path is overwritten, or it would stay on disk.
    remove();
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

PrivateFolder::~PrivateFolder() { remove(); }

void PrivateFolder::remove() {
  if (path_.empty()) return;
  std::error_code ignored;
  // Errors are dropped because destruction and the noexcept move cannot report them; a failed
  // removal is not retried.
  fs::remove_all(path_, ignored);  // removes links themselves, never what they point at
  path_.clear();
}

}  // namespace tarvoni::platform
