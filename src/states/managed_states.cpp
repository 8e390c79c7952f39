/*
 * Allocates the program's state objects and gathers them in one struct of shared pointers, so
 * copying the struct shares the objects instead of duplicating them. The state headers are
 * included here because make_shared needs complete types, while the struct's header gets by with
 * forward declarations.
 */
#include "states/managed_states.hpp"

#include "app/processing_budget.hpp"
#include "commercial/identity_state.hpp"
#include "hook_queue/hook_queue_state.hpp"
#include "multistream/multistream_state.hpp"
#include "processing/prefetch_state.hpp"
#include "processing/processing_state.hpp"
#include "processing/render_cancel_state.hpp"
#include "processing/worker_state.hpp"
#include "tools/gpu_task_state.hpp"
#include "updates/update_state.hpp"
#include "youtube/youtube_state.hpp"

namespace tarvoni::states {

// Every call builds a new, separate set: holders of two different sets would not see each other's
// changes.
ManagedStates create_managed_states() {
  ManagedStates states;
  states.worker = std::make_shared<processing::WorkerState>();
  states.prefetch = std::make_shared<processing::PrefetchState>();
  states.gpu_task = std::make_shared<tools::GpuTaskState>();
  states.processing = std::make_shared<processing::ProcessingState>();
  states.render_cancel = std::make_shared<processing::RenderCancelState>();
  states.update = std::make_shared<updates::UpdateState>();
  states.identity = std::make_shared<commercial::IdentityState>();
  states.multistream = std::make_shared<multistream::MultiStreamState>();
  states.youtube = std::make_shared<youtube::YouTubeState>();
  states.hook_queue = std::make_shared<hook_queue::HookQueueState>();
  states.budget = std::make_shared<app::ProcessingBudget>();
  return states;
}

}  // namespace tarvoni::states
