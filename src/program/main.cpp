/*
 * Installs the crash trace first, then passes the arguments on as strings and returns the
 * resulting exit code.
 */
#include "platform/crash_trace.hpp"
#include "program/run.hpp"

int main(int argc, char** argv) {
  tarvoni::platform::install_crash_trace();
  return tarvoni::program::run(std::vector<std::string>(argv, argv + argc));
}
