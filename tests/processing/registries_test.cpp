/*
 * Checks how running work is recorded: runs counted under a label, and render jobs held once per
 * id. Guards tie an entry to a scope, so leaving the scope ends the run and frees its label or id.
 * The tests look into the locked maps directly to see what the calls left behind. A lock marked as
 * broken turns registrations and queries into fixed error texts, while a removal passes silently.
 */
#include <gtest/gtest.h>

#include "processing/process_registry.hpp"
#include "processing/render_job_registry.hpp"

namespace tarvoni::processing {
namespace {

TEST(ProcessRegistry, CountsRunsUnderOneLabel) {
  auto state = std::make_shared<ProcessingState>();
  EXPECT_EQ(processing_busy(*state), false);
  {
    auto first = guard_processing(state, "smart-layout-analysis");
    auto second = guard_processing(state, "smart-layout-analysis");
    ASSERT_TRUE(first && second);
    // Both guards share one entry whose count rises to 2; the second neither fails nor replaces
    // the first.
    EXPECT_EQ((*state->registry->lock())->at("smart-layout-analysis"), 2u);
    // Assigning an error destroys the guard held in the result, so the count drops from 2 to 1 and
    // the label still reads as busy.
    first = fail("dropped");  // the first run ends
    EXPECT_EQ(processing_busy(*state), true);
  }
  EXPECT_EQ(processing_busy(*state), false);
  // At zero the entry is erased, not kept with a count of 0.
  EXPECT_TRUE((*state->registry->lock())->empty());

  ASSERT_TRUE(register_processing(*state, worker_label("job_a")));
  unregister_processing(*state, "never-entered");
  EXPECT_EQ(processing_busy(*state), true);
  unregister_processing(*state, "worker:job_a");
  unregister_processing(*state, "worker:job_a");  // one removal too many changes nothing
  EXPECT_EQ(processing_busy(*state), false);
}

TEST(ProcessRegistry, BrokenLocks) {
  auto state = std::make_shared<ProcessingState>();
  ASSERT_TRUE(register_processing(*state, "x"));
  state->registry->mark_broken();
  EXPECT_EQ(register_processing(*state, "y").error(), "Processing registry unavailable.");
  // The query answers an error although "x" is registered, so a caller can't take a broken
  // registry for an idle one.
  EXPECT_EQ(processing_busy(*state).error(), "Processing registry unavailable.");
  EXPECT_EQ(guard_processing(state, "z").error(), "Processing registry unavailable.");
  unregister_processing(*state, "x");  // removes nothing, fails nothing

  WorkerState worker;
  EXPECT_EQ(worker_busy(worker), false);
  worker.job.mark_broken();
  EXPECT_EQ(worker_busy(worker).error(), "Worker state unavailable.");
}

TEST(RenderJobRegistry, RegistrationChecks) {
  struct Case {
    std::string job_id;
    std::string kind;
    std::optional<std::string> message;
  };
  // No message means the registration is accepted. Ids of 128 characters pass and 129 fail; the
  // empty id with an unknown kind gets the id's error, so the id is checked first. "Merge" shows
  // that kinds are case-sensitive.
  const std::vector<Case> cases = {
      {std::string(128, 'a'), "merge", std::nullopt},
      {"clip-3.part:2_a", "clip_timing", std::nullopt},
      {std::string(129, 'a'), "merge", "ID job render tidak valid."},
      {"", "nonsense", "ID job render tidak valid."},
      {"a b", "merge", "ID job render tidak valid."},
      {"a/b", "merge", "ID job render tidak valid."},
      {"caf\xC3\xA9", "merge", "ID job render tidak valid."},
      {"ok", "Merge", "Jenis job render tidak dikenal."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.job_id + " " + c.kind);
    // A new state for each case keeps earlier ids out, so the map must be empty after a refusal.
    RenderCancelState state;
    auto job = register_render_job(state, c.job_id, c.kind);
    if (c.message) {
      ASSERT_FALSE(job);
      EXPECT_EQ(job.error(), *c.message);
      EXPECT_TRUE((*state.renders.lock())->jobs.empty());
    } else {
      ASSERT_TRUE(job);
      EXPECT_EQ(job->kind, c.kind);
    }
  }
}

TEST(RenderJobRegistry, OneEntryPerIdInRegistrationOrder) {
  auto state = std::make_shared<RenderCancelState>();
  {
    auto held = hold_render_job(state, "one", "merge");
    ASSERT_TRUE(held);
    // The id alone decides: another kind doesn't make it a different job.
    EXPECT_EQ(register_render_job(*state, "one", "clip_timing").error(),
              "Job render dengan ID yang sama masih berjalan.");
    // The registry's entry and the render share the flag.
    (*state->renders.lock())->jobs.at("one").cancelled->store(true);
    EXPECT_TRUE(held->job().cancelled->load());
  }
  ASSERT_TRUE(register_render_job(*state, "one", "clip_timing"));  // free again once the render ended
  ASSERT_TRUE(register_render_job(*state, "two", "merge"));
  ASSERT_TRUE(register_render_job(*state, "three", "merge"));
  unregister_render_job(*state, "two");
  unregister_render_job(*state, "missing");
  // Removing "two" from the middle closes the gap and keeps the order of the rest; the unknown id
  // changes nothing.
  EXPECT_EQ((*state->renders.lock())->order, (std::vector<std::string>{"one", "three"}));

  state->renders.mark_broken();
  EXPECT_EQ(register_render_job(*state, "four", "merge").error(), "Render state unavailable.");
  // The id is checked before the lock is taken, so a bad id gets its own error even when the state
  // is broken.
  EXPECT_EQ(register_render_job(*state, "bad id", "merge").error(), "ID job render tidak valid.");
}

}  // namespace
}  // namespace tarvoni::processing
