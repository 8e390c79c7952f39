#pragma once
// Opening paths and addresses with the user's default applications.
#include <filesystem>
#include <memory>
#include <string_view>

#include "core/result.hpp"

namespace tarvoni::platform {

class DesktopOpener {
 public:
  virtual ~DesktopOpener() = default;
  // A file, folder or address, with its default application: `gio open` found on PATH, with an
  // address as given and a path made absolute. A failure answers gio's own error text.
  virtual Status open(std::string_view path_or_url) = 0;
  // A file or folder, always read as a path (made absolute), never as an address: what a path
  // check has allowed is exactly what opens ("file:///etc/passwd" is a relative path here).
  virtual Status open_path(const std::filesystem::path& path) = 0;
  // Shows the file selected in the file manager (org.freedesktop.FileManager1.ShowItems),
  // falling back to opening its folder.
  virtual Status reveal(const std::filesystem::path& file) = 0;

  // As open_path and reveal, without waiting for the default application or the file manager:
  // the answer only says whether the request could be started; what follows is neither waited for
  // nor watched. (The defaults wait, for openers that have nothing to start.)
  virtual Status start_open_path(const std::filesystem::path& path) { return open_path(path); }
  virtual Status start_reveal(const std::filesystem::path& file) { return reveal(file); }
};

std::unique_ptr<DesktopOpener> desktop_opener();

}  // namespace tarvoni::platform
