/*
 * Hands an existing path to the desktop's opener and reports the free space on the application
 * data volume, turning a failure into a message for the user.
 */
#include "results/desktop_locations.hpp"

#include <string>

#include "app/folders.hpp"
#include "platform/disk_space.hpp"
#include "results/canonical_path.hpp"

namespace tarvoni::results {

namespace fs = std::filesystem;

Status open_desktop_path(platform::DesktopOpener& opener, std::string_view path, bool reveal) {
  // Canonicalising doubles as the existence check: it fails for a path that is gone, so the opener
  // never gets one.
  auto canonical = canonical_path(fs::path(std::string(path)));
  if (!canonical) return fail("Lokasi tidak tersedia.");
  // Answered once the opener has started: the file manager or application may take its time.
  auto opened = reveal ? opener.start_reveal(*canonical) : opener.start_open_path(*canonical);
  if (!opened) return fail(opened.error().context("Lokasi gagal dibuka: "));
  return {};
}

Result<std::uint64_t> get_disk_free_bytes() {
  const fs::path data = TRY(app::app_data_dir());
  auto free_bytes = platform::free_disk_space(data);
  if (!free_bytes) return fail("GetDiskFreeSpaceExW gagal.");
  return *free_bytes;
}

}  // namespace tarvoni::results
