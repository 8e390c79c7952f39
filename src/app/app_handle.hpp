#pragma once
// What the host's subsystems may ask of the running application: the interface's local-file
// scope, events to the windows, and where the program's resources are. The shell implements it;
// tests use a recording fake. Subsystems never reach the shell any other way.
#include <filesystem>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::app {

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Allows the folder and everything below it in the local-file scope (it only ever grows).
  virtual Status allow_local_directory(const std::filesystem::path& folder) = 0;
  // Allows one existing regular file (its real path) and nothing beside it: a source video the
  // user opened for editing.
  virtual Status allow_local_file(const std::filesystem::path& file) {
    return fail("path not allowed on the configured scope: " + file.string());
  }

  // An event to every window / to the window with this label.
  virtual Status emit_all(std::string_view event, const Json& payload) = 0;
  virtual Status emit_to(std::string_view label, std::string_view event, const Json& payload) = 0;

  // The folder of the program's resources (the installed worker lives in its "bin").
  virtual std::filesystem::path resource_dir() const = 0;
};

}  // namespace tarvoni::app
