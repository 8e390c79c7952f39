#pragma once
// The eleven managed states, registered once at start-up and shared with every command and
// background thread. Each guards its own data with its own lock(s). This list sits above every
// subsystem (it names their states) and below the commands, which hand it to their bodies.
#include <memory>

namespace tarvoni::processing {
struct WorkerState;
struct PrefetchState;
struct ProcessingState;
struct RenderCancelState;
}  // namespace tarvoni::processing
namespace tarvoni::tools {
struct GpuTaskState;
}
namespace tarvoni::updates {
struct UpdateState;
}
namespace tarvoni::commercial {
struct IdentityState;
}
namespace tarvoni::multistream {
struct MultiStreamState;
}
namespace tarvoni::youtube {
struct YouTubeState;
}
namespace tarvoni::hook_queue {
struct HookQueueState;
}

namespace tarvoni::app {
class ProcessingBudget;
}

namespace tarvoni::states {

// In registration order.
struct ManagedStates {
  std::shared_ptr<processing::WorkerState> worker;
  std::shared_ptr<processing::PrefetchState> prefetch;
  std::shared_ptr<tools::GpuTaskState> gpu_task;
  std::shared_ptr<processing::ProcessingState> processing;
  std::shared_ptr<processing::RenderCancelState> render_cancel;
  std::shared_ptr<updates::UpdateState> update;
  std::shared_ptr<commercial::IdentityState> identity;
  std::shared_ptr<multistream::MultiStreamState> multistream;
  std::shared_ptr<youtube::YouTubeState> youtube;
  std::shared_ptr<hook_queue::HookQueueState> hook_queue;
  std::shared_ptr<app::ProcessingBudget> budget;
};

// Every state in its start-up form: no job, entry or flag set; the hook queue with a concurrency
// of 2 and the processing budget with a capacity of 2.
ManagedStates create_managed_states();

}  // namespace tarvoni::states
