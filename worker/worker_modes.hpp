#pragma once
// The worker's one table from mode to handler: every mode the contract declares
// (contract/worker_modes.hpp) has exactly one handler here, in the room that owns it.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "contract/worker_request.hpp"
#include "worker/common/tool_runner.hpp"
#include "worker/protocol/control_reader.hpp"

namespace tarvoni::worker {

// What a handler works with besides its request. `runner` and `control` belong to main: the
// control reader's thread may still act on them while the program ends.
struct WorkerIo {
  ToolRunner& runner;
  std::optional<ControlReader>& control;
  std::FILE* in;
  std::FILE* out;
  std::FILE* err;
};

using ModeHandler = int (*)(const contract::WorkerRequest& request, WorkerIo& io);

// The handler of the mode chosen by `mode_flag` ("" for the clip job); nothing when none.
ModeHandler handler_for(std::string_view mode_flag);

// Parses argv (without the program name) and runs its mode's handler; answers the exit code. A
// command line the contract refuses is a message on standard error and exit code 2.
int run_worker(const std::vector<std::string>& argv, WorkerIo& io);

}  // namespace tarvoni::worker
