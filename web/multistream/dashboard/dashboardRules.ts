// The multi-stream dashboard's pure parts: its formats, the stream error humaniser, the
// header's monitoring and processing state, the processing budget shown, and the list limits.
import type { BudgetSnapshot, HookQueueView } from "../hookQueueRules";
import { isRunning, isWaiting } from "../hookQueueRules";
import type { DetectionState } from "../liveMonitorStore";
import { isActiveStatus, type StreamSession } from "../sessions";

export const FEED_SHOWN = 40;
export const QUEUE_SHOWN = 100;
export const LOG_SHOWN = 60;
export const MIN_CONCURRENCY = 1;
export const MAX_CONCURRENCY = 4;

/** Whole seconds as h:mm:ss, or m:ss without hours. */
export function formatClock(seconds: number): string {
  const whole = Math.max(0, Math.floor(Number.isFinite(seconds) ? seconds : 0));
  const hours = Math.floor(whole / 3600);
  const minutes = Math.floor((whole % 3600) / 60);
  const rest = String(whole % 60).padStart(2, "0");
  return hours > 0 ? `${hours}:${String(minutes).padStart(2, "0")}:${rest}` : `${minutes}:${rest}`;
}

/** A moment (milliseconds since the epoch) as the time of day in the page's locale, or "—". */
export function formatTimeOfDay(milliseconds: number | null | undefined, locale = "id-ID"): string {
  if (typeof milliseconds !== "number" || !Number.isFinite(milliseconds) || milliseconds <= 0) return "—";
  return new Date(milliseconds).toLocaleTimeString(locale, { hour: "2-digit", minute: "2-digit", second: "2-digit", hour12: false });
}

const KIB = 1024;
const MIB = KIB * 1024;
const GIB = MIB * 1024;

/** The dashboard's byte sizes: GB with one decimal, whole MB, else whole KB. */
export function formatDashboardBytes(bytes: number): string {
  const value = Number.isFinite(bytes) ? Math.max(0, bytes) : 0;
  if (value >= GIB) return `${(value / GIB).toFixed(1)} GB`;
  if (value >= MIB) return `${Math.round(value / MIB)} MB`;
  return `${Math.round(value / KIB)} KB`;
}

/** A progress value rounded and held within 0..100. */
export const progressPercent = (value: unknown): number =>
  typeof value === "number" && Number.isFinite(value) ? Math.max(0, Math.min(100, Math.round(value))) : 0;

const KNOWN_ERRORS: readonly (readonly [RegExp, string])[] = [
  [/private video/i, "Video dijadikan privat oleh pemiliknya"],
  [/members-only|members only|join this channel/i, "Siaran khusus member channel"],
  [/video unavailable|has been removed|does not exist/i, "Video tidak tersedia atau sudah dihapus"],
  [/sign in to confirm|not a bot/i, "YouTube meminta verifikasi login"],
  [/http error 403|forbidden/i, "YouTube menolak akses (403)"],
  [/http error 429|too many requests/i, "YouTube membatasi permintaan (429)"],
  [/timeout|time out|timed out|timedout/i, "Koneksi ke YouTube habis waktu"],
];

/** A connection error as a short line: a known cause's text, else its cleaned "ERROR:" pieces. */
export function humanizeStreamError(error: string | null | undefined): string {
  const trimmed = (error ?? "").trim();
  if (!trimmed) return "";
  for (const [pattern, text] of KNOWN_ERRORS) if (pattern.test(trimmed)) return text;
  const pieces: string[] = [];
  for (const raw of trimmed.split(/\s*ERROR:\s*/i)) {
    const piece = raw
      .replace(/^\[[A-Za-z0-9_:.-]+\]\s*/, "")
      .replace(/^[A-Za-z0-9_-]{6,}:\s+/, "")
      .trim();
    if (piece && !pieces.includes(piece)) pieces.push(piece);
  }
  const joined = pieces.join(" · ");
  const chars = [...joined];
  return chars.length > 120 ? `${chars.slice(0, 117).join("")}…` : joined;
}

/** A queue item's error as shown: at most 140 characters, else its first 137 and "…". */
export function shortError(error: string): string {
  const chars = [...error];
  return chars.length > 140 ? `${chars.slice(0, 137).join("")}…` : error;
}

export interface MonitoringState {
  active: StreamSession[];
  paused: boolean;
  /** Seconds since the epoch: the earliest start of the active streams. */
  startedAt: number | null;
}

export function monitoringState(sessions: readonly StreamSession[], detection: DetectionState): MonitoringState {
  const active = sessions.filter((session) => isActiveStatus(session.status));
  const paused =
    active.length > 0 && (detection.pausedAll || active.every((session) => detection.pausedStreams.includes(session.stream_id)));
  const starts = active.map((session) => session.started_at).filter((at): at is number => typeof at === "number" && Number.isFinite(at));
  return { active, paused, startedAt: starts.length > 0 ? Math.min(...starts) : null };
}

export function streamDetectionPaused(session: StreamSession, detection: DetectionState): boolean {
  return isActiveStatus(session.status) && (detection.pausedAll || detection.pausedStreams.includes(session.stream_id));
}

/** The budget the header shows: the host's, else one made of the queue's own figures. */
export function shownBudget(view: HookQueueView): BudgetSnapshot {
  if (view.budget) return view.budget;
  const running = Object.values(view.items).filter((item) => isRunning(item.status)).length;
  return { capacity: view.concurrency, active: running, multistream: running, dashboard: 0, party: 0 };
}

export type Badge = readonly [mark: string, label: string];

export function monitoringBadge(state: MonitoringState): Badge {
  if (state.active.length === 0) return ["○", "TIDAK ADA STREAM AKTIF"];
  return state.paused ? ["❚❚", "MONITORING DIJEDA"] : ["●", "MONITORING AKTIF"];
}

export function processingBadge(view: HookQueueView): Badge {
  if (view.paused) return ["❚❚", "PEMROSESAN DIJEDA"];
  const items = Object.values(view.items);
  if (items.some((item) => isRunning(item.status))) return ["●", "MEMPROSES"];
  if (items.some((item) => isWaiting(item.status))) return ["○", "MENUNGGU WORKER"];
  return ["○", "PEMROSESAN SIAGA"];
}

/** The mark before a hook's status label. */
export function hookStatusMark(status: string): string {
  if (status === "READY") return "✓";
  if (status === "FAILED") return "✕";
  if (status === "CANCELLED") return "–";
  if (isRunning(status)) return "●";
  return "○";
}

export function budgetTooltip(budget: BudgetSnapshot): string {
  return `Anggaran proses berat bersama. Multi-Stream ${budget.multistream} · Dashboard ${budget.dashboard} · Party ${budget.party}. Hook menunggu bila penuh; job Dashboard dan render Party menunggu slot.`;
}
