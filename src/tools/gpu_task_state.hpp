#pragma once
// The GPU tool installation that runs, if any; none at start-up.
#include <optional>
#include <string>

#include "core/guarded.hpp"

namespace tarvoni::tools {

struct GpuInstallation {
  std::string tool_id;
};

struct GpuTaskState {
  Guarded<std::optional<GpuInstallation>> installation;
};

}  // namespace tarvoni::tools
