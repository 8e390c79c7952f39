// Records of the dashboard's clip-job queue.
import type { PrefetchActionCode } from "../../host/prefetchFailures";
import type { JobWorkerEventType } from "../../host/workerEvents";
import type { StoredJobOptions } from "../jobOptions";

export type QueueStatus = "waiting" | "running" | "completed" | "failed" | "cancelled" | "needs_attention";
export type HighlightStatus = "running" | "completed" | "failed" | "cancelled";
/** What the user must do before a download can work: the prefetch failure's own code. */
export type AttentionReason = PrefetchActionCode;

/** Options of one item: the job options plus the per-item fields of the submission. */
export type ItemOptions = StoredJobOptions & {
  variant_group?: string;
  variant_index?: number;
  variant_count?: number;
  source_channel_override?: { name: string; url?: string };
};

export interface Attention {
  reason: AttentionReason;
  message: string;
  firstDetectedAt: number;
  deferredOnce: true;
  partialBytes: number;
}

export interface QueueItem {
  id: string;
  label: string;
  source: "url" | "local";
  value: string;
  thumbnail?: string;
  resumeKey: string;
  status: QueueStatus;
  progress: number;
  options: ItemOptions;
  origin: "dashboard" | "multistream";
  customized: boolean;
  attempt: number;
  error?: string;
  /** The code of the failure in `error` (web/host/errors.ts): what the queue decides a retry on. */
  errorCode?: string;
  outputDir?: string;
  metadataPath?: string;
  sourcePath?: string;
  sourceWidth?: number;
  sourceHeight?: number;
  sourceQuality?: string;
  attention?: Attention;
  outputGroup?: string;
  outputName?: string;
  highlightStatus?: HighlightStatus;
  highlightProgress?: number;
  highlightError?: string;
  highlightPath?: string;
  highlightDuration?: number;
  highlightThumbnail?: string;
  highlightMetadataPath?: string;
  highlightSegments?: unknown;
  /** The worker's warnings of the item's last job, kept for its finished card. */
  warnings?: string[];
  /** Clips the last job made, and how many of them scored above 0. */
  clipsReady?: number;
  clipsScored?: number;
}

export type PrefetchState = "running" | "done" | "failed" | "needs_attention";

export interface PrefetchEntry {
  itemId: string;
  resumeKey: string;
  label: string;
  state: PrefetchState;
  attempt: number;
  progress: number;
  speed: number;
  downloaded: number;
  total: number;
  eta: number;
  updatedAt: number;
  message?: string;
  error?: string;
  attentionReason?: AttentionReason;
  partialBytes?: number;
}

/** One line of the worker as the host relays it ("worker-event"). */
export interface WorkerEvent {
  type: JobWorkerEventType;
  job_id?: string;
  stage?: string;
  progress?: number;
  message?: string;
  /** A failure's code ("job_failed"), one of WORKER_FAILURE_CODES. */
  code?: string;
  [field: string]: unknown;
}

export const FINAL_EVENT_TYPES = ["job_completed", "job_failed", "job_cancelled"] as const;

export function isFinalEvent(event: WorkerEvent): boolean {
  return (FINAL_EVENT_TYPES as readonly string[]).includes(event.type);
}

/** Items added by the multi-stream pages: not shown on the dashboard, no highlight, not reordered. */
export function isMultistreamItem(item: Pick<QueueItem, "id" | "origin">): boolean {
  return item.origin === "multistream" || item.id.startsWith("live-") || item.id.startsWith("finished-live-");
}

/** The file a re-render or a highlight works from: the reported source, else the local file. */
export function itemSourcePath(item: QueueItem): string | undefined {
  if (item.sourcePath) return item.sourcePath;
  if (item.source === "local" && item.value) return item.value;
  return undefined;
}
