// The upload queue's state: the snapshot components read, how it is restored at start, and the
// pure rules that keep it consistent (item merging, idle columns).
import type { ConfirmRequest } from "../common/ConfirmDialog";
import { STORAGE_KEYS, readStored } from "../common/storage";
import type { ConnectionState } from "./connections";
import type { RunState } from "./readiness";
import { loadUploadQueue } from "./restore";
import { loadScheduleConfig } from "./schedule";
import { PLATFORMS, isPlatform, type Platform, type ScheduleConfig, type UploadQueueItem, type YouTubeScheduleRead } from "./types";

export type ScheduleMode = "studio" | "new";

export interface UploadBindings {
  showNotice(text: string): void;
  showError(text: string | null): void;
  openPage(page: "upload" | "account"): void;
  askConfirmation(request: ConfirmRequest): void;
}

export interface ScheduleReadState {
  channelId: string;
  read: YouTubeScheduleRead;
}

export interface UploadSnapshot {
  items: readonly UploadQueueItem[];
  consent: boolean;
  runStates: Readonly<Record<Platform, RunState>>;
  schedule: ScheduleConfig;
  scheduleMode: ScheduleMode;
  activePlatform: Platform;
  connections: ConnectionState;
  youtubeError: string | null;
  scheduleRead: ScheduleReadState | null;
  scheduleReading: boolean;
  scheduleError: string | null;
  busy: boolean;
  publishNowId: string | null;
  cardBusy: Readonly<Partial<Record<Platform, boolean>>>;
  awaiting: Readonly<Partial<Record<Platform, boolean>>>;
  interruptedAtLoad: number;
}

const IDLE: Record<Platform, RunState> = { youtube: "idle", tiktok: "idle", instagram: "idle", facebook: "idle", x: "idle" };

function readActiveAccounts(): Partial<Record<Platform, string>> {
  const stored = readStored<Record<string, unknown>>(STORAGE_KEYS.activeUploadAccounts, {});
  const result: Partial<Record<Platform, string>> = {};
  for (const platform of PLATFORMS)
    if (typeof stored[platform] === "string" && stored[platform]) result[platform] = stored[platform] as string;
  return result;
}

/** Merges fields into an item; a field given as undefined is removed. */
export function merged(item: UploadQueueItem, fields: Partial<UploadQueueItem>): UploadQueueItem {
  const next = { ...item, ...fields } as Record<string, unknown>;
  for (const [key, value] of Object.entries(fields)) if (value === undefined) delete next[key];
  return next as unknown as UploadQueueItem;
}

/** The state at start: the stored queue, consent, schedule and choices, every column idle. */
export function restoredUploadSnapshot(now: number): UploadSnapshot {
  const restored = loadUploadQueue(now);
  const mode = readStored<string>(STORAGE_KEYS.youtubeScheduleMode, "studio");
  const platform = readStored<string>(STORAGE_KEYS.activeUploadPlatform, "youtube");
  return {
    items: restored.items,
    consent: readStored<boolean>(STORAGE_KEYS.uploadConsent, false),
    runStates: IDLE,
    schedule: loadScheduleConfig(),
    scheduleMode: mode === "new" ? "new" : "studio",
    activePlatform: isPlatform(platform) ? platform : "youtube",
    connections: { signedIn: false, youtube: null, tiktok: null, social: {}, active: readActiveAccounts() },
    youtubeError: null,
    scheduleRead: null,
    scheduleReading: false,
    scheduleError: null,
    busy: false,
    publishNowId: null,
    cardBusy: {},
    awaiting: {},
    interruptedAtLoad: restored.interrupted,
  };
}

export function sameItems(a: readonly UploadQueueItem[], b: readonly UploadQueueItem[]): boolean {
  return a.length === b.length && a.every((item, index) => item === b[index]);
}

/** The run states with every column that has no open item back to idle (the same object when none changes). */
export function idleEmptyColumns(items: readonly UploadQueueItem[], runStates: Record<Platform, RunState>): Record<Platform, RunState> {
  let changed = false;
  const next = { ...runStates };
  for (const platform of PLATFORMS) {
    if (next[platform] === "idle") continue;
    const open = items.some(
      (item) => item.platform === platform && (item.status === "waiting" || item.status === "uploading" || item.status === "processing"),
    );
    if (!open) {
      next[platform] = "idle";
      changed = true;
    }
  }
  return changed ? next : runStates;
}

/** The YouTube anchor: the active channel's latest scheduled time, only in mode "studio". */
export function youTubeAnchor(state: UploadSnapshot): { anchor?: string | null; account?: string } {
  const read = state.scheduleRead;
  if (state.scheduleMode !== "studio" || !read) return {};
  const active = state.connections.active.youtube || state.connections.youtube?.channel_id || "";
  if (read.channelId !== active) return {};
  return { anchor: read.read.latest_publish_at ?? null, account: read.channelId };
}
