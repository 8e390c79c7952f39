// The eleven managed states as the dispatcher's bodies receive them at start-up.
#include "states/managed_states.hpp"

#include <gtest/gtest.h>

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
namespace {

// A guard made inside a single expression is released when that statement ends, while the named
// guards in blocks are held up to the closing brace, so each block reads its fields under one
// lock.
TEST(ManagedStates, StartEmptyExceptConcurrencyAndCapacityOfTwo) {
  auto states = create_managed_states();
  // ASSERT and not EXPECT: the lines below dereference these pointers, so a missing state has to
  // end the test here.
  ASSERT_TRUE(states.worker && states.prefetch && states.gpu_task && states.processing && states.render_cancel &&
              states.update && states.identity && states.multistream && states.youtube && states.hook_queue &&
              states.budget);

  EXPECT_FALSE(states.worker->job.lock().value()->has_value());
  EXPECT_TRUE(states.prefetch->running->lock().value()->empty());
  EXPECT_TRUE(states.prefetch->cancel_flags->lock().value()->empty());
  EXPECT_FALSE(states.gpu_task->installation.lock().value()->has_value());
  EXPECT_TRUE(states.processing->registry->lock().value()->empty());
  // This lock guards no value the test looks at; it is enough that it can be taken.
  EXPECT_TRUE(states.processing->quality_gate_lock->lock().has_value());
  {
    auto renders = states.render_cancel->renders.lock();
    EXPECT_TRUE((*renders)->order.empty() && (*renders)->jobs.empty());
  }
  {
    auto update = states.update->progress.lock();
    EXPECT_FALSE((*update)->verified_release.has_value());
    EXPECT_FALSE(states.update->download_running.load());
  }
  EXPECT_FALSE(states.identity->login_running->load());
  EXPECT_FALSE(states.identity->cancel->load());
  EXPECT_FALSE(states.youtube->upload_running->load());
  EXPECT_FALSE(states.youtube->cancel->load());
  {
    auto& ms = *states.multistream;
    EXPECT_FALSE((*ms.manager.lock())->has_value());
    // The guards of all four containers may be held together here, since temporaries live until
    // the whole expression is done.
    EXPECT_TRUE((*ms.active_streams.lock())->empty() && (*ms.url_index.lock())->empty() &&
                (*ms.busy_operations.lock())->empty() && (*ms.slot_holds.lock())->empty());
    EXPECT_EQ(ms.safe_capacity.load(), 0u);
    EXPECT_TRUE((*ms.detection.lock())->is_null());
  }
  {
    auto queue = states.hook_queue->queue.lock();
    EXPECT_TRUE((*queue)->items.empty());
    EXPECT_FALSE((*queue)->paused);
    EXPECT_EQ((*queue)->concurrency, 2u);
    EXPECT_EQ((*queue)->seq, 0u);
    // An empty object, not null as the detection above: the two are different values in JSON and
    // would not compare equal.
    EXPECT_EQ((*queue)->settings, Json::object());
  }
  EXPECT_FALSE((*states.hook_queue->wake.lock())->has_value());
  // The first star opens the result of lock(), the second reaches the guarded pointer.
  EXPECT_EQ(**states.hook_queue->host.lock(), nullptr);
  EXPECT_EQ(budget_snapshot(*states.budget), (app::BudgetSnapshot{2, 0, 0, 0, 0}));

  // Each call makes states of its own.
  auto other = create_managed_states();
  // Both sets are still alive here, so equal addresses could only mean a shared object, not memory
  // used again.
  EXPECT_NE(other.worker, states.worker);
  EXPECT_NE(other.budget, states.budget);
}

}  // namespace
}  // namespace tarvoni::states
