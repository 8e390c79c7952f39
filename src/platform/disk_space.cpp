#include "platform/disk_space.hpp"

#include <sys/statvfs.h>

#include <cerrno>

#include "core/os_error.hpp"

namespace tarvoni::platform {

Result<std::uint64_t> free_disk_space(const std::filesystem::path& path) {
  struct statvfs info {};
  int result;
  do {
    result = ::statvfs(path.c_str(), &info);
  } while (result != 0 && errno == EINTR);
  if (result != 0) return fail(last_os_error_text());
  // f_bavail: blocks available to an unprivileged user (what a free-space query for the user
  // reports), counted in fragment-size units.
  return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
}

}  // namespace tarvoni::platform
