/*
 * Looks for a desktop session, sets the signal handling and reports a failed start as one line on
 * standard error. The reporting function hands the exit code back, so a caller can report and
 * return in one statement.
 */
#include "program/start_checks.hpp"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tarvoni::program {

namespace {

bool set_and_not_empty(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

}  // namespace

int report_start_failure(std::string_view cause, int exit_code) {
  const std::string line = "error while running Tarvoni: " + std::string(cause) + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  return exit_code;
}

std::optional<std::string> missing_desktop_session() {
  // One of the two is enough, and a variable set to an empty string counts as absent.
  if (set_and_not_empty("DISPLAY") || set_and_not_empty("WAYLAND_DISPLAY")) return std::nullopt;
  return "Tarvoni needs a desktop session (no DISPLAY or WAYLAND_DISPLAY was found). To try it without "
         "one, run it under Xvfb: xvfb-run -a scripts/run-tarvoni";
}

void set_program_signals() {
  struct sigaction ignore {};
  // An ignored signal stays ignored across fork and exec, so child programs inherit this unless
  // they reset it.
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace tarvoni::program
