#pragma once
// One render that writes clip files at a time (re-renders, merges, thumbnail extraction), and
// cancelling a registered render while it waits for its turn or while its worker runs.
//
// Lock order: the registry lock of RenderCancelState before a job's process-slot lock, never the
// reverse; the render lock is never taken while either is held.
#include <optional>
#include <string>

#include "core/result.hpp"
#include "processing/processing_state.hpp"
#include "processing/render_cancel_state.hpp"

namespace tarvoni::processing {

inline constexpr std::string_view kRenderQueueUnavailable = "Antrean render tidak tersedia.";
inline constexpr std::string_view kRenderStateUnavailable = "Render state unavailable.";

using RenderTurnHold = Guarded<RenderTurn>::Lock;

// Waits (a try every 50 ms, so a cancel is noticed) until the render lock is held: the hold; or
// nothing when the job was cancelled first; or kRenderQueueUnavailable for a broken lock.
Result<std::optional<RenderTurnHold>> acquire_render_slot(ProcessingState& processing, const RenderJob& job);

// Sets the cancel flag of one registered render and ends its worker if one runs. With a job id:
// that render (its kind must equal `kind` when given); without: the newest render of `kind`
// ("clip_timing" when absent) not yet cancelled, preferring one whose worker runs.
Status cancel_active_render(RenderCancelState& state, const std::optional<std::string>& job_id,
                            const std::optional<std::string>& kind);

}  // namespace tarvoni::processing
