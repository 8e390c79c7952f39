#pragma once
// The setup hook (once, when the configured windows exist) and the callback a later launch of
// the program reaches.
#include <string>
#include <vector>

#include "states/managed_states.hpp"
#include "shell/shell.hpp"

namespace tarvoni::program {

// Migrations, removal of the request files a killed run left, hook-queue restore, then "main"
// maximised and styled; no step stops the next.
void setup(shell::Shell& shell, states::ManagedStates& states);

// Hands the arguments to the deep-link handler, then unminimises, shows and focuses "splash" if
// it exists, else "main". The working folder is not used.
void focus_splash_or_main(shell::Shell& shell, const std::vector<std::string>& arguments,
                          const std::string& working_folder);

}  // namespace tarvoni::program
