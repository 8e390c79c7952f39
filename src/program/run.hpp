#pragma once
// The program from start to end: managed states, the application context (built on a thread of
// its own), the shell with the command dispatcher, the setup hook and the single-instance
// callback. Returns the process's exit code.
#include <string>
#include <vector>

namespace tarvoni::program {

int run(std::vector<std::string> arguments);

}  // namespace tarvoni::program
