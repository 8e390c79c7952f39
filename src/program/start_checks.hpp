#pragma once
// What the program checks and says before it opens anything, and how it says that it cannot
// start.
#include <optional>
#include <string>
#include <string_view>

namespace tarvoni::program {

// "error while running Tarvoni: <cause>" on standard error; answers `exit_code`.
int report_start_failure(std::string_view cause, int exit_code);

// Without DISPLAY or WAYLAND_DISPLAY no window can open: the plain reason and how to try the
// program under Xvfb instead; nothing when a desktop session is there.
std::optional<std::string> missing_desktop_session();

// Signals the program sets for itself before anything else: SIGXFSZ is ignored, so a file-size
// limit makes a write fail with its error (and the writer reports it) instead of killing the
// program half-way through a file.
void set_program_signals();

}  // namespace tarvoni::program
