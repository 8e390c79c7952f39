// The interface's copy of the host's hook queue: the view, how one numbered change or snapshot
// changes it, the activity log texts, the status and stage labels, and the derived lists. Pure
// functions only; the store around them is hookQueueStore.ts.

export type HookStatus =
  "DETECTED" | "QUEUED" | "DOWNLOADING" | "ANALYZING" | "CUTTING" | "CAPTIONS" | "RENDERING" | "READY" | "FAILED" | "CANCELLED";

export interface HookClip {
  clip?: number;
  duration?: number;
  start?: number;
  end?: number;
  score?: number;
  trending_potential_score?: number;
  text?: string;
  moment_id?: string;
  thumbnail_path?: string;
}

export interface HookQueueItem {
  id: string;
  status: HookStatus | string;
  stage?: string;
  progress?: number;
  message?: string;
  ai_review?: { message?: string } | null;
  stream_id?: string;
  stream_title?: string;
  channel?: string;
  source_ts?: number;
  hook_score?: number | null;
  duration?: number;
  output_name?: string;
  output_group?: string;
  attempts?: number;
  retry_count?: number;
  max_attempts?: number;
  error?: string | null;
  failed_stage?: string | null;
  job_id?: string | null;
  cancel_requested?: boolean;
  output_path?: string | null;
  output_dir?: string | null;
  metadata_path?: string | null;
  source_path?: string;
  clip?: HookClip | null;
  detected_at?: number;
  created_at?: number;
  updated_at?: number;
}

export interface BudgetSnapshot {
  capacity: number;
  active: number;
  multistream: number;
  dashboard: number;
  party: number;
}

export interface HookLogEntry {
  id: number;
  at: number;
  kind: string;
  item_id: string;
  text: string;
}

export type HookEvent = Record<string, unknown> & { type?: unknown; seq?: unknown };

export interface HookQueueView {
  ready: boolean;
  stale: boolean;
  seq: number;
  paused: boolean;
  concurrency: number;
  hasSettings: boolean;
  budget: BudgetSnapshot | null;
  items: Readonly<Record<string, HookQueueItem>>;
  pending: readonly HookEvent[];
  log: readonly HookLogEntry[];
  logSeq: number;
}

export const LOG_KEPT = 200;
export const PENDING_KEPT = 500;

export const INITIAL_VIEW: HookQueueView = Object.freeze({
  ready: false,
  stale: false,
  seq: 0,
  paused: false,
  concurrency: 2,
  hasSettings: false,
  budget: null,
  items: {},
  pending: [],
  log: [],
  logSeq: 0,
});

const RUNNING = new Set(["DOWNLOADING", "ANALYZING", "CUTTING", "CAPTIONS", "RENDERING"]);
const WAITING = new Set(["DETECTED", "QUEUED"]);
const FINAL = new Set(["READY", "FAILED", "CANCELLED"]);

export const isRunning = (status: string | undefined) => RUNNING.has(status ?? "");
export const isWaiting = (status: string | undefined) => WAITING.has(status ?? "");
export const isFinal = (status: string | undefined) => FINAL.has(status ?? "");

export const STATUS_LABELS: Readonly<Record<HookStatus, string>> = {
  DETECTED: "Terdeteksi",
  QUEUED: "Antre",
  DOWNLOADING: "Memuat sumber",
  ANALYZING: "Analisis",
  CUTTING: "Framing",
  CAPTIONS: "Subtitle",
  RENDERING: "Render",
  READY: "Siap",
  FAILED: "Gagal",
  CANCELLED: "Dibatalkan",
};

const STAGE_LABELS: Readonly<Record<string, string>> = {
  queued: "Menunggu giliran",
  detected: "Terdeteksi",
  validating_url: "Menyiapkan sumber",
  downloading: "Memuat sumber",
  extracting_audio: "Ekstrak audio",
  transcribing: "Transkripsi",
  detecting_faces: "Deteksi wajah",
  selecting_clips: "Memilih momen",
  cropping: "Smart framing",
  subtitling: "Subtitle",
  rendering: "Render",
  saving: "Menyimpan hasil",
  completed: "Selesai",
  failed: "Gagal",
  cancelled: "Dibatalkan",
};

export function statusLabel(status: string): string {
  return STATUS_LABELS[status as HookStatus] ?? status;
}

export function stageLabel(stage: string | null | undefined): string {
  if (!stage) return "";
  return STAGE_LABELS[stage] ?? stage;
}

export interface HookActions {
  cancel: boolean;
  retry: boolean;
  remove: boolean;
  open: boolean;
}

export function hookActions(item: HookQueueItem): HookActions {
  return {
    cancel: !item.cancel_requested && (isWaiting(item.status) || isRunning(item.status)),
    retry: item.status === "FAILED" || item.status === "CANCELLED",
    remove: isFinal(item.status),
    open: item.status === "READY" && Boolean(item.output_path),
  };
}

function nameOf(item: HookQueueItem): string {
  return item.output_name || item.id;
}

/** The activity log's text of a "job" change (`previous` is the item before it). */
export function logText(event: string, item: HookQueueItem, previous: HookQueueItem | undefined): string {
  const name = nameOf(item);
  switch (event) {
    case "JOB_CREATED":
      return typeof item.hook_score === "number"
        ? `Hook terdeteksi: ${name} (skor ${Math.round(item.hook_score)})`
        : `Hook terdeteksi: ${name}`;
    case "JOB_QUEUED":
      return (item.retry_count ?? 0) > 0 ? `Percobaan ulang dijadwalkan: ${name}` : `Masuk antrean: ${name}`;
    case "JOB_STARTED":
      return `Pemrosesan dimulai: ${name}`;
    case "JOB_STAGE_CHANGED": {
      let line = `${name}: ${stageLabel(item.stage)} dimulai`;
      if (previous?.stage && previous.stage !== item.stage) line += ` (setelah ${stageLabel(previous.stage).toLowerCase()})`;
      return line;
    }
    case "JOB_COMPLETED":
      return `Klip siap: ${name}`;
    case "JOB_FAILED": {
      let line = `Gagal: ${name}`;
      if (item.failed_stage) line += ` di tahap ${stageLabel(item.failed_stage).toLowerCase()}`;
      if (item.error) line += ` — ${item.error}`;
      return line;
    }
    case "JOB_CANCELLED":
      return `Dibatalkan: ${name}`;
    case "JOB_ACTIVITY":
    case "JOB_WARNING":
      return `${name}: ${item.ai_review?.message || item.message || event}`;
    default:
      return name;
  }
}

const seqOf = (event: HookEvent): number => (typeof event.seq === "number" && Number.isFinite(event.seq) ? event.seq : 0);
const isObject = (value: unknown): value is Record<string, unknown> => value !== null && typeof value === "object" && !Array.isArray(value);

function withLog(view: HookQueueView, entry: Omit<HookLogEntry, "id">): HookQueueView {
  const logSeq = view.logSeq + 1;
  const log = view.log.length >= LOG_KEPT ? view.log.slice(view.log.length - LOG_KEPT + 1) : [...view.log];
  log.push({ id: logSeq, ...entry });
  return { ...view, log, logSeq };
}

// A change applied on top of the view (no duplicate or gap test here).
function applyChange(view: HookQueueView, event: HookEvent, now: number): HookQueueView {
  let next: HookQueueView = { ...view, seq: seqOf(event) };
  switch (event.type) {
    case "control":
      next = {
        ...next,
        paused: Boolean(event.paused),
        concurrency: typeof event.concurrency === "number" ? event.concurrency : next.concurrency,
        hasSettings: Boolean(event.has_settings),
        budget: isObject(event.budget) ? (event.budget as unknown as BudgetSnapshot) : next.budget,
      };
      return next;
    case "removed": {
      const items = { ...next.items };
      for (const id of Array.isArray(event.ids) ? event.ids : []) delete items[String(id)];
      return { ...next, items };
    }
    case "progress": {
      const id = String(event.id ?? "");
      const item = next.items[id];
      if (!item || isFinal(item.status)) return next;
      const progress = typeof event.progress === "number" ? Math.max(item.progress ?? 0, event.progress) : item.progress;
      const changed: HookQueueItem = {
        ...item,
        status: typeof event.status === "string" ? event.status : item.status,
        stage: typeof event.stage === "string" ? event.stage : item.stage,
        progress,
        ...(typeof event.message === "string" && event.message ? { message: event.message } : {}),
        ...(typeof event.updated_at === "number" ? { updated_at: event.updated_at } : {}),
      };
      return { ...next, items: { ...next.items, [id]: changed } };
    }
    case "job": {
      if (!isObject(event.item) || typeof event.item.id !== "string") return next;
      const item = event.item as unknown as HookQueueItem;
      const previous = next.items[item.id];
      next = { ...next, items: { ...next.items, [item.id]: item } };
      const kind = String(event.event ?? "");
      const quiet = kind === "JOB_PROGRESS" || (kind === "JOB_STARTED" && previous !== undefined && isRunning(previous.status));
      if (!quiet) next = withLog(next, { at: now, kind, item_id: item.id, text: logText(kind, item, previous) });
      return next;
    }
    default:
      return view;
  }
}

function applySnapshot(view: HookQueueView, snapshot: HookEvent, now: number): HookQueueView {
  const items: Record<string, HookQueueItem> = {};
  for (const entry of Array.isArray(snapshot.items) ? snapshot.items : []) {
    if (isObject(entry) && typeof entry.id === "string") items[entry.id] = entry as unknown as HookQueueItem;
  }
  const seq = seqOf(snapshot);
  let next: HookQueueView = {
    ...view,
    ready: true,
    stale: false,
    seq,
    paused: Boolean(snapshot.paused),
    concurrency: typeof snapshot.concurrency === "number" ? snapshot.concurrency : view.concurrency,
    hasSettings: Boolean(snapshot.has_settings),
    budget: isObject(snapshot.budget) ? (snapshot.budget as unknown as BudgetSnapshot) : view.budget,
    items,
    pending: [],
  };
  for (const change of view.pending) {
    if (change.type === "snapshot" || seqOf(change) <= seq) continue;
    next = applyChange(next, change, now);
  }
  return next;
}

/**
 * One payload of "multistream-hook-queue" (or a fetched snapshot, `forced`) applied to the view.
 * Answers the same view object when nothing changed.
 */
export function applyHookEvent(view: HookQueueView, event: HookEvent, now: number, forced = false): HookQueueView {
  if (event.type === "snapshot") {
    if (view.ready && !forced && seqOf(event) <= view.seq) return view;
    return applySnapshot(view, event, now);
  }
  if (!view.ready) {
    const pending = view.pending.length >= PENDING_KEPT ? view.pending.slice(view.pending.length - PENDING_KEPT + 1) : [...view.pending];
    pending.push(event);
    return { ...view, pending };
  }
  const seq = seqOf(event);
  if (seq <= view.seq) return view;
  const next = applyChange(view, event, now);
  if (next === view) return view;
  return seq > view.seq + 1 ? { ...next, stale: true } : next;
}

export interface HookCounts {
  total: number;
  queued: number;
  active: number;
  ready: number;
  failed: number;
  cancelled: number;
}

export function hookCounts(view: HookQueueView, streamId?: string): HookCounts {
  const counts: HookCounts = { total: 0, queued: 0, active: 0, ready: 0, failed: 0, cancelled: 0 };
  for (const item of Object.values(view.items)) {
    if (streamId !== undefined && item.stream_id !== streamId) continue;
    counts.total += 1;
    if (isWaiting(item.status)) counts.queued += 1;
    else if (isRunning(item.status)) counts.active += 1;
    else if (item.status === "READY") counts.ready += 1;
    else if (item.status === "FAILED") counts.failed += 1;
    else counts.cancelled += 1;
  }
  return counts;
}

const byId = (a: HookQueueItem, b: HookQueueItem) => (a.id < b.id ? 1 : a.id > b.id ? -1 : 0);

/** Every item by detection time, newest first (equal times: the larger id first). */
export function hookFeedOrder(view: HookQueueView): HookQueueItem[] {
  return Object.values(view.items).sort((a, b) => (b.detected_at ?? 0) - (a.detected_at ?? 0) || byId(a, b));
}

function group(item: HookQueueItem): number {
  if (isRunning(item.status)) return 0;
  if (isWaiting(item.status)) return 1;
  if (item.status === "FAILED") return 2;
  if (item.status === "CANCELLED") return 3;
  return 4;
}

/** Running, waiting (oldest first), failed, cancelled, ready (the others newest first). */
export function hookQueueOrder(view: HookQueueView): HookQueueItem[] {
  return Object.values(view.items).sort((a, b) => {
    const difference = group(a) - group(b);
    if (difference !== 0) return difference;
    if (group(a) === 1) return (a.created_at ?? 0) - (b.created_at ?? 0);
    return (b.updated_at ?? 0) - (a.updated_at ?? 0);
  });
}
