// The lines of a party card: member sync, mode, sync metrics, and the viral score's tone.
import { num } from "../../common/fieldValues";
import type { Party, PartyCandidate } from "../../common/party/partyRecords";

const signed = (value: number, digits: number) => `${value >= 0 ? "+" : ""}${value.toFixed(digits)}`;

/** A member's sync line: "REFERENCE", else offset, confidence, residual and a large window gap. */
export function memberSyncLine(member: Record<string, unknown>): string {
  if (member.reference === true) return "REFERENCE";
  let line = `${signed(num(member.sync_offset), 2)}s · ${Math.round(num(member.sync_confidence) * 100)}%`;
  if (typeof member.sync_residual_p95 === "number") line += ` · res ${member.sync_residual_p95.toFixed(2)}`;
  if (typeof member.sync_window_gap === "number" && member.sync_window_gap > 0.1)
    line += ` · gap ${Math.round(member.sync_window_gap * 100)}%`;
  return line;
}

export function partyModeLine(party: Party): string {
  const mode = String(party.mode ?? "").replaceAll("_", " ");
  const director = String(party.gameplay_director_mode ?? "").toUpperCase();
  return `${mode} · Gameplay ${director} · Smart Audio ${party.smart_audio ? "ON" : "OFF"}`;
}

export interface SyncMetrics {
  attempts: number;
  failures: number;
  driftMs: number;
  lastMs: number;
}

/** The sync metrics in whole milliseconds, or null without them. */
export function syncMetrics(metrics: unknown): SyncMetrics | null {
  if (!metrics || typeof metrics !== "object") return null;
  const m = metrics as Record<string, unknown>;
  return {
    attempts: num(m.attempts),
    failures: num(m.failures),
    driftMs: Math.round(num(m.drift_max_seconds) * 1000),
    lastMs: Math.round(num(m.last_duration_ms)),
  };
}

/** Parties syncing or candidates rendering: multi-stream work that an update must wait for. */
export function partyWorkRunning(parties: readonly Party[], candidates: readonly PartyCandidate[]): boolean {
  return parties.some((party) => party.status === "syncing") || candidates.some((candidate) => candidate.status === "rendering");
}

export function viralTone(percent: number): "lime" | "amber" | "red" {
  return percent >= 70 ? "lime" : percent >= 50 ? "amber" : "red";
}
