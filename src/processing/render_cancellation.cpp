/*
 * Makes renders take turns and cancels a chosen one. Both sides meet in the job's shared cancel
 * flag, which a cancel raises and a waiting render tests between tries for the render lock. A
 * cancel copies the job under the registry lock and acts on the copy afterwards, which works
 * because copies share the flag and the process slot.
 */
#include "processing/render_cancellation.hpp"

#include <chrono>
#include <thread>

#include "processing/render_job_registry.hpp"

namespace tarvoni::processing {

Result<std::optional<RenderTurnHold>> acquire_render_slot(ProcessingState& processing, const RenderJob& job) {
  for (;;) {
    if (job.cancelled->load()) return std::optional<RenderTurnHold>();
    if (auto held = processing.render_lock->try_lock_even_if_broken()) {
      // A broken lock is reported at once, as further tries would not mend it.
      if (held->broken()) return fail(std::string(kRenderQueueUnavailable));
      // Catches a cancel that came between the first test and getting the lock. Returning here
      // drops the hold, so the next render can go on.
      if (job.cancelled->load()) return std::optional<RenderTurnHold>();
      return std::optional<RenderTurnHold>(std::move(*held));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

namespace {

// A slot whose lock is broken counts as empty.
bool worker_running(const RenderJob& job) {
  auto slot = job.process->lock();
  return slot && (*slot)->has_value();
}

}  // namespace

Status cancel_active_render(RenderCancelState& state, const std::optional<std::string>& job_id,
                            const std::optional<std::string>& kind) {
  RenderJob chosen;
  {
    auto renders = state.renders.lock();
    if (!renders) return fail(std::string(kRenderStateUnavailable));
    auto& registry = **renders;
    if (job_id) {
      const auto found = registry.jobs.find(*job_id);
      if (found == registry.jobs.end())
        return fail(ErrorCode::already_finished, "Render tidak ditemukan atau sudah selesai.");
      if (kind && *kind != found->second.kind) return fail("Jenis render tidak cocok dengan ID yang dibatalkan.");
      chosen = found->second;
    } else {
      const std::string wanted = kind.value_or(std::string(kRenderKindClipTiming));
      if (wanted != kRenderKindClipTiming && wanted != kRenderKindMerge) return fail("Jenis job render tidak dikenal.");
      // These pointers lead into the registry's map and hold only under its lock, hence the copy
      // into `chosen` before the block ends.
      std::vector<const RenderJob*> candidates;
      // Walks the registration order backwards, so the candidates come newest first.
      for (auto id = registry.order.rbegin(); id != registry.order.rend(); ++id) {
        const auto found = registry.jobs.find(*id);
        if (found != registry.jobs.end() && found->second.kind == wanted && !found->second.cancelled->load())
          candidates.push_back(&found->second);
      }
      if (candidates.empty()) return fail("Tidak ada render aktif yang bisa dibatalkan.");
      // With A, B and C registered in that order and a worker running only for A, A is picked;
      // with no worker running, C is.
      const RenderJob* pick = candidates.front();
      for (const RenderJob* candidate : candidates)
        if (worker_running(*candidate)) {
          pick = candidate;
          break;
        }
      chosen = *pick;
    }
  }
  // Raised before the slot is locked, so the cancel is recorded even when the slot's lock turns
  // out to be broken.
  chosen.cancelled->exchange(true);
  auto slot = chosen.process->lock();
  if (!slot) return fail(std::string(kRenderStateUnavailable));
  // An empty slot is no failure: the raised flag alone carries the cancel.
  if ((*slot)->has_value()) (void)(**slot)->terminate();
  return {};
}

}  // namespace tarvoni::processing
