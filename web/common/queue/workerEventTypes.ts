// The shapes of worker-event handling: the view it changes, what it knows about the event's job,
// the ended-job record for the History page and the effects it hands to the store.
import type { ProgressState } from "./progressModel";
import type { PrefetchEntry, QueueItem, WorkerEvent } from "./types";

/** One clip of the dashboard's result list. */
export interface ClipRow {
  job_id: string;
  clip: number;
  total_clips: number;
  stage: string;
  progress: number;
  message: string;
  job_label: string;
  job_metadata_path?: string;
  job_output_dir?: string;
  error?: string;
  review_status?: string;
  [field: string]: unknown;
}

export interface EventViewState {
  progress: ProgressState;
  clipRows: ClipRow[];
}

export interface EventContext {
  now: number;
  /** The job's queue item (the live item, else the copy kept for the job). */
  item?: QueueItem;
  /** When the job is an item's highlight compilation: that item (absent when it is gone). */
  highlightItemId?: string;
  highlightItem?: QueueItem;
  /** A final event of this job was handed over before (this one is a repeat). */
  finalSeen: boolean;
}

/** One ended clip job as the History page keeps it. */
export interface HistoryRecord {
  id: string;
  label: string;
  status: "completed" | "failed" | "cancelled";
  finishedAt: string;
  outputDir?: string;
  metadataPath?: string;
  error?: string;
  thumbnail?: string;
  source: "url" | "local";
  sourcePath?: string;
  aspect: string;
  kind: "clip" | "multistream";
}

export type Effect =
  | { kind: "prefetch"; resumeKey: string; patch: Partial<PrefetchEntry> }
  | { kind: "decision"; event: WorkerEvent }
  | { kind: "closeDecision"; jobId: string }
  | { kind: "item"; id: string; patch: Partial<QueueItem> & Record<string, unknown> }
  | { kind: "rememberSource"; jobId: string; path: string }
  | { kind: "timingDraft"; clipKey: string; start: number; end: number }
  | { kind: "removeStored"; key: string }
  | { kind: "highlightRow"; itemId: string; event: WorkerEvent }
  | { kind: "notice"; text: string }
  | { kind: "notify"; title: string; message: string }
  | { kind: "history"; record: HistoryRecord }
  | { kind: "multistream"; action: string; itemId?: string; data: Record<string, unknown> }
  | { kind: "deliverFinal"; jobId: string; event: WorkerEvent }
  | { kind: "dropHighlightJob"; jobId: string };

/** The view and effects while one event is applied, step by step. */
export interface Reduction {
  progress: ProgressState;
  clipRows: ClipRow[];
  effects: Effect[];
}

/** What the steps read about the event's job. */
export interface EventFacts {
  jobId: string;
  /** The job's queue item (the live item, else the copy kept for the job). */
  item?: QueueItem;
  multistream: boolean;
  /** The job is an item's highlight compilation. */
  highlightJob: boolean;
  final: boolean;
  /** A final event of this job was handed over before. */
  repeat: boolean;
}
