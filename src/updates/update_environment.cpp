/*
 * Fills the updater's environment from the running program.
 */
#include "updates/update_environment.hpp"

#include <cstdlib>
#include <thread>

#include "app/folders.hpp"
#include "app/program_version.hpp"
#include "updates/installed_components.hpp"

namespace tarvoni::updates {

std::string program_version() { return std::string(app::program_version()); }

UpdateEnvironment program_update_environment() {
  UpdateEnvironment environment{.trust = built_in_update_trust(), .running_version = program_version()};
  // A variable set to empty text still counts as an override.
  if (const char* value = std::getenv("ZEDODAVIVIR_UPDATE_METADATA_URL")) environment.metadata_override = value;
  // A folder that cannot be found does not stop the gathering; the error stays in the Result until
  // a step unwraps it.
  environment.install_root = install_root();
  environment.data_dir = app::app_data_dir_path();
  environment.sleep = [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); };
  return environment;
}

}  // namespace tarvoni::updates
