#pragma once
// apply_update's work: make sure nothing runs, check the staged files against the verified
// release once more, write the helper, start it, wait until it reports that it runs, and end the
// program so that it can replace the files.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "updates/update_environment.hpp"
#include "updates/update_state.hpp"

namespace tarvoni::processing {
struct WorkerState;
struct ProcessingState;
}  // namespace tarvoni::processing
namespace tarvoni::tools {
struct GpuTaskState;
}
namespace tarvoni::multistream {
struct MultiStreamState;
}
namespace tarvoni::app {
class ProcessingBudget;
}

namespace tarvoni::updates {

inline constexpr std::string_view kUpdateBusyMessage =
    "Update siap, tetapi Tarvoni masih menjalankan proses aktif. Terapkan setelah download, render, Quality Gate, "
    "GPU setup, merge, dan Multi-Stream selesai.";

struct WorkStates {
  processing::WorkerState& worker;
  tools::GpuTaskState& gpu_task;
  processing::ProcessingState& processing;
  multistream::MultiStreamState& multistream;
  // Held whole from the last idle check to the exit, so no job can start meanwhile.
  std::shared_ptr<app::ProcessingBudget> budget;
};

// Nothing, the busy message, or the first state's "... unavailable." message.
Status ensure_update_idle(const WorkStates& states);

struct ApplyHooks {
  // Starts the helper detached from the program (its own session, no job mark); the default
  // goes through platform processes.
  std::function<Status(const std::vector<std::string>&)> start_helper;
  std::chrono::milliseconds ready_limit{30'000};
  // Ends the program through the shell's exit clean-up.
  std::function<void()> exit_program = [] {};
};

ApplyHooks program_apply_hooks(std::function<void()> exit_program);

// On success the exit has been requested; otherwise the message, with the program left as it was.
Status apply_staged_update(const VerifiedRelease& release, std::string_view staging_path, std::string_view version,
                           const WorkStates& states, const UpdateEnvironment& environment, const ApplyHooks& hooks);

}  // namespace tarvoni::updates
