// The clip-job queue's limits, the shapes its parts share and the options it sends to the host.
import { storedSettings } from "../jobOptions";
import type { HostInvoke } from "../../host";
import type { PrefetchEntry, QueueItem } from "./types";

export const ATTEMPT_LIMIT = 3;
export const POLL_MS = 250;
export const CAPACITY_WAIT_MS = 2_000;
export const DISK_CHECK_MS = 5_000;
export const DISK_RESERVE_BYTES = 8 * 1024 ** 3;
export const DISK_NEXT_DOWNLOAD_BYTES = 5 * 1024 ** 3;
/** Failed free-space checks (errors, not low space) after which the waiting download fails. */
export const DISK_CHECK_FAILURE_LIMIT = 6;
export const DISK_CHECK_FAILED = "Ruang disk tidak dapat diperiksa:";
export const HIGHLIGHT_RETRY_DELAYS = [200, 400, 800, 1200];
export const ATTENTION_REPEAT_MS = 15 * 60 * 1000;

export type DownloadResult =
  | { state: "done" }
  | { state: "cancelled" }
  | { state: "needs_attention" }
  // `code`: the failure's code; `final`: a failure no retry can mend (a page without a video, a removed video).
  | { state: "failed"; error: string; code?: string; final?: boolean };

export type RunResult = "done" | "failed" | "cancelled";

export interface HighlightEdit {
  backgroundMusic?: string | null;
  intro?: string | null;
}

export interface EngineHooks {
  invoke: HostInvoke;
  now?: () => number;
  sleep?: (ms: number) => Promise<void>;
  uuid?: () => string;
  showNotice?: (text: string) => void;
  showError?: (text: string | null) => void;
  /** The chosen folders; empty text lets the host use its default. */
  folders?: () => { renderOutputDir: string; downloadOutputDir: string };
  /**
   * A start command answered or failed, its job (if any) already mapped to its item: worker
   * events held back while it was on its way can be applied now.
   */
  onStartSettled?: () => void;
  /** A render attempt begins: the progress view resets and shows these activity lines. */
  onAttemptStart?: (item: QueueItem, activityLines: string[]) => void;
  /** The queue changed (write it to storage). */
  persist?: (queue: QueueItem[]) => void;
  /** Whether the attention chime may sound, and the chime itself. */
  attentionSound?: () => boolean;
  playChime?: () => void;
}

/** The hooks with their defaults filled in. */
export type ResolvedHooks = Required<Omit<EngineHooks, "onAttemptStart" | "onStartSettled" | "persist" | "playChime" | "attentionSound">> &
  EngineHooks;

export interface EngineSnapshot {
  queue: QueueItem[];
  prefetch: Readonly<Record<string, PrefetchEntry>>;
  busy: boolean;
  stopping: boolean;
  paused: boolean;
  currentItemId: string | null;
  currentJobId: string | null;
  downloadingKey: string | null;
  downloadStatus: string;
}

export interface Flags {
  busy?: boolean;
  stopping?: boolean;
  paused?: boolean;
  currentItemId?: string | null;
  currentJobId?: string | null;
  downloadingKey?: string | null;
}

export type Patch = Partial<QueueItem> & Record<string, unknown>;

/** The item with the patch applied; fields set to undefined are removed. */
export function applyPatch(item: QueueItem, patch: Patch): QueueItem {
  const next: Record<string, unknown> = { ...item };
  for (const [key, value] of Object.entries(patch)) {
    if (value === undefined) delete next[key];
    else next[key] = value;
  }
  return next as unknown as QueueItem;
}

/** The options sent to the host: normalised, then the item's key and output naming. */
export function jobOptionsForItem(item: QueueItem): Record<string, unknown> {
  const options: Record<string, unknown> = { ...storedSettings(item.options), resume_key: item.resumeKey };
  if (item.outputGroup) options.output_group = item.outputGroup;
  if (item.outputName) options.output_name = item.outputName;
  return options;
}
