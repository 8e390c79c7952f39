// The worker's question when its persistent face-identity work stops progressing: keep the
// mode, use the lighter one, or switch identity off. This builds what the dialog shows.
import type { WorkerEvent } from "./types";

export type IdentityMode = "full" | "lite" | "off";
const MODES: readonly IdentityMode[] = ["full", "lite", "off"];

const REASON_CODES = [
  "stalled",
  "detection_without_identity",
  "queue_growing",
  "embedding_errors",
  "eta_excessive",
  "ram_critical",
  "worker_dead",
];

export interface KeyedLine {
  key: string;
  values: Record<string, string | number>;
}

export interface DecisionModel {
  fromMode: "full" | "lite";
  choices: IdentityMode[];
  fallback: IdentityMode;
  reasons: KeyedLine[];
  metrics: KeyedLine[];
  timeoutSeconds: number;
}

export interface PendingDecision {
  jobId: string;
  decisionId: string;
  model: DecisionModel;
  expiresAt: number;
}

/** Present, not empty, and a finite number once converted. */
export function isNumeric(value: unknown): boolean {
  if (value === undefined || value === null || value === "" || typeof value === "boolean") return false;
  return Number.isFinite(Number(value));
}

function numberOrZero(value: unknown): number {
  return isNumeric(value) ? Number(value) : 0;
}

function record(value: unknown): Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}

export function buildDecisionModel(event: WorkerEvent): DecisionModel {
  const fromMode = event.from_mode === "lite" ? "lite" : "full";
  const given = Array.isArray(event.choices) ? event.choices : [];
  let choices = MODES.filter((mode) => given.includes(mode));
  if (choices.length === 0) choices = fromMode === "full" ? ["full", "lite", "off"] : ["lite", "off"];
  const fallback =
    MODES.includes(event.fallback as IdentityMode) && choices.includes(event.fallback as IdentityMode)
      ? (event.fallback as IdentityMode)
      : fromMode === "full"
        ? "lite"
        : "off";

  const reasons: KeyedLine[] = (Array.isArray(event.reasons) ? event.reasons : []).map((raw) => {
    const reason = record(raw);
    const code = typeof reason.code === "string" ? reason.code : "";
    let key = REASON_CODES.includes(code) ? `faceId.reason.${code}` : "faceId.reason.unknown";
    if (code === "eta_excessive" && !isNumeric(reason.eta_hours)) key = "faceId.reason.etaUnbounded";
    return {
      key,
      values: {
        minutes: numberOrZero(reason.minutes),
        detection_samples: numberOrZero(reason.detection_samples),
        queue_depth: numberOrZero(reason.queue_depth),
        errors: numberOrZero(reason.errors),
        eta_hours: numberOrZero(reason.eta_hours),
        ram_available_mb: Math.round(numberOrZero(reason.ram_available_mb)),
      },
    };
  });

  const m = record(event.metrics);
  const metrics: KeyedLine[] = [];
  if (isNumeric(m.minutes_without_progress)) {
    metrics.push({ key: "faceId.metric.noProgress", values: { value: Number(m.minutes_without_progress).toFixed(1) } });
  }
  if (isNumeric(m.queue_depth)) metrics.push({ key: "faceId.metric.queue", values: { value: Math.round(Number(m.queue_depth)) } });
  if (isNumeric(m.eta_seconds)) {
    metrics.push({ key: "faceId.metric.eta", values: { value: (Number(m.eta_seconds) / 3600).toFixed(1) } });
  } else if (m.eta_unbounded === true) {
    metrics.push({ key: "faceId.metric.etaUnknown", values: { value: "-" } });
  }
  if (isNumeric(m.ram_available_mb)) metrics.push({ key: "faceId.metric.ram", values: { value: Math.round(Number(m.ram_available_mb)) } });
  if (isNumeric(m.last_embedding_age_seconds)) {
    metrics.push({ key: "faceId.metric.lastEmbedding", values: { value: Math.round(Number(m.last_embedding_age_seconds)) } });
  }
  const lastError = typeof m.last_error_kind === "string" ? m.last_error_kind : "";
  if (lastError) {
    metrics.push({
      key: lastError.toLowerCase().includes("timeout") ? "faceId.metric.lastErrorTimeout" : "faceId.metric.lastErrorGeneric",
      values: { value: "-" },
    });
  }

  const timeoutSeconds = Math.max(1, isNumeric(event.timeout_seconds) ? Number(event.timeout_seconds) : 300);
  return { fromMode, choices, fallback, reasons, metrics, timeoutSeconds };
}

export function remainingSeconds(decision: PendingDecision, now: number): number {
  return Math.max(0, Math.ceil((decision.expiresAt - now) / 1000));
}
