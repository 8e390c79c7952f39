#pragma once
// The shell's configuration drawn from the application context.
#include "context/app_context.hpp"
#include "shell/shell_config.hpp"

namespace tarvoni::program {

shell::ShellConfig shell_config_from_context(const context::AppContext& context);

}  // namespace tarvoni::program
