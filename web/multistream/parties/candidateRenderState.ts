// How a render changes a candidate: once sent, on progress and on failure, and the label of
// its render button.
import type { PartyCandidate } from "../../common/party/partyRecords";
import type { PartyRenderArgs } from "./renderRequest";
import { PARTY_MESSAGES } from "../../common/party/partyVocabulary";

/** The stored candidate once its render was accepted: the edits sent, and queued. */
export function candidateAfterRenderSent(stored: PartyCandidate, args: PartyRenderArgs): PartyCandidate {
  return {
    ...stored,
    timeline: args.timeline,
    manual_overrides: args.manualOverrides,
    manual_source_offsets: args.sourceOffsets,
    manual_sync_anchor: args.syncAnchor,
    manual_sync_points: args.syncPoints,
    status: "rendering",
    progress: 0,
    render_stage: "Queued",
    render_message: "Menunggu tahap render",
    subtitle_status: "pending",
  };
}

const ENDED: ReadonlySet<string> = new Set(["completed", "failed", "cancelled"]);

/** "party_render_progress": a candidate not yet ended renders, taking what the event carries. */
export function candidateWithProgress(candidate: PartyCandidate, event: Record<string, unknown>): PartyCandidate {
  if (ENDED.has(String(candidate.status))) return candidate;
  const given = (value: unknown) => typeof value === "string" && value !== "";
  return {
    ...candidate,
    status: "rendering",
    ...(typeof event.progress === "number" && Number.isFinite(event.progress)
      ? { progress: Math.max(0, Math.min(100, event.progress)) }
      : {}),
    ...(given(event.stage) ? { render_stage: event.stage } : {}),
    ...(given(event.message) ? { render_message: event.message } : {}),
    ...(given(event.subtitle_status) ? { subtitle_status: event.subtitle_status } : {}),
  };
}

/** "party_render_failed": cancelled when the message says so (a notice), else failed (an error). */
export function candidateAfterFailure(
  candidate: PartyCandidate,
  message: string | undefined,
): { candidate: PartyCandidate; notice?: string; error?: string } {
  const cancelled = (message ?? "").toLowerCase().includes("dibatalkan");
  const next: PartyCandidate = {
    ...candidate,
    status: cancelled ? "cancelled" : "failed",
    render_stage: cancelled ? "Cancelled" : "Failed",
    render_message: cancelled ? "Render Party Clip dibatalkan" : "Render Party Clip gagal",
    error: message ?? null,
  };
  return cancelled
    ? { candidate: next, notice: message || PARTY_MESSAGES.renderCancelled }
    : { candidate: next, error: message || PARTY_MESSAGES.renderFailed };
}

/** The candidate's main render button: its label, or null once completed. */
export function renderButtonLabel(status: unknown): string | null {
  if (status === "completed") return null;
  return status === "failed" || status === "cancelled" ? "Ulangi Render" : "Render Klip";
}
