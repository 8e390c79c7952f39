#pragma once
// Showing a result in the file manager, and the free space the download queue checks before it
// fetches the next source.
#include <cstdint>
#include <string_view>

#include "core/result.hpp"
#include "platform/desktop_opener.hpp"

namespace tarvoni::results {

// Opens an existing file or folder with its default application, or (reveal) shows it selected
// in its folder. Any existing path may be shown; nothing is started for one that is gone
// ("Lokasi tidak tersedia."); "Lokasi gagal dibuka: <error>" when the opener fails.
Status open_desktop_path(platform::DesktopOpener& opener, std::string_view path, bool reveal);

// Bytes free to the user on the volume of the application data folder (created when missing).
Result<std::uint64_t> get_disk_free_bytes();

}  // namespace tarvoni::results
