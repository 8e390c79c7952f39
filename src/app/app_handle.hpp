#pragma once
// What the host's subsystems may ask of the running application: the interface's local-file
// scope, events to the windows, and where the program's resources are. The shell implements it;
// tests use a recording fake. Subsystems never reach the shell any other way.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"

namespace tarvoni::app {

// A further window of the interface (an Edit Workspace), in logical pixels.
struct NewWindow {
  std::string label;
  std::string title;
  std::string document;  // page of the embedded interface, e.g. "index.html"
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  bool centered = true;
  bool resizable = true;
};

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Allows the folder and everything below it in the local-file scope (it only ever grows).
  virtual Status allow_local_directory(const std::filesystem::path& folder) = 0;
  // Whether the folder may join the scope, without adding it: it must lie inside the output root
  // or a folder the user approved (a folder not made yet is checked where it would be).
  virtual Status check_local_directory(const std::filesystem::path& folder);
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

  // Windows by label. The work is done on the main loop; callers on other threads wait for it.
  // A program without windows (tests, tools) answers kNoWindows.
  virtual bool has_window(std::string_view /*label*/) { return false; }
  // Creates and shows the window; a label already in use is refused with the shell's text.
  virtual Status create_window(const NewWindow& /*window*/) { return fail(std::string(kNoWindows)); }
  // Asks the window to take the input focus.
  virtual Status focus_window(std::string_view /*label*/) { return fail(std::string(kNoWindows)); }
  // The same request as the user's click on the window's close button.
  virtual Status close_window(std::string_view /*label*/) { return fail(std::string(kNoWindows)); }
  // The program's dark title bar.
  virtual void apply_window_theme(std::string_view /*label*/) {}

  // Ends the program as closing its last window would: the shell's exit clean-up runs, then the
  // process exits with code 0. Returns at once. A program without windows does nothing.
  virtual void request_exit() {}

  static constexpr std::string_view kNoWindows = "this program shows no windows";
};

}  // namespace tarvoni::app
