#pragma once
// The GPU tool installation that runs, if any; none at start-up.
//
// An installation takes its place here in the same hold of the lock in which it finds the place
// free, before it prepares and starts its worker, so two installations can never both start. The
// worker's process and job handle are filled in once it runs; dropping the record closes the job
// handle, which ends the worker and everything it started.
#include <cstdint>
#include <optional>
#include <string>

#include "core/guarded.hpp"
#include "platform/process.hpp"

namespace tarvoni::tools {

struct GpuInstallation {
  std::string tool_id;
  std::uint64_t ticket = 0;  // tells the installation call that owns the record
  std::optional<platform::Process> process;
  platform::JobHandle job;
};

struct GpuTaskState {
  Guarded<std::optional<GpuInstallation>> installation;
};

}  // namespace tarvoni::tools
