// The stored queue at page load. Nothing starts by itself: the resume banner offers to continue.
import { storedSettings, withItemRatioFirst } from "../jobOptions";
import { STORAGE_KEYS, isPlainObject, readStored, storeLater, storeNow, LIST_WRITE_DELAY } from "../storage";
import { isMultistreamItem, type QueueItem } from "./types";

export interface RestoredQueue {
  queue: QueueItem[];
  /** Live-render items that were waiting or running: they belong to the hook queue now. */
  handedToHookQueue: Record<string, unknown>[];
  /** Stored items that were running or waiting (the resume banner's job count). */
  interruptedJobs: number;
  /** The restored queue items among them: what the banner's "Lanjutkan Semua" resumes. */
  interruptedIds: string[];
}

export function restoreQueue(stored: unknown): RestoredQueue {
  const list = Array.isArray(stored) ? stored.filter(isPlainObject) : [];
  const interruptedJobs = list.filter((raw) => raw.status === "running" || raw.status === "waiting").length;
  const handedToHookQueue: Record<string, unknown>[] = [];
  const queue: QueueItem[] = [];
  const interruptedIds: string[] = [];
  const multistreamSeen = new Set<string>();
  for (const raw of list) {
    const id = typeof raw.id === "string" ? raw.id : "";
    if (!id) continue;
    if (id.startsWith("live-")) {
      if (raw.status === "waiting" || raw.status === "running") handedToHookQueue.push(raw);
      continue;
    }
    const item = { ...raw } as unknown as QueueItem;
    item.options = storedSettings(isPlainObject(raw.options) ? withItemRatioFirst(raw.options) : raw.options) as QueueItem["options"];
    item.origin = isMultistreamItem({ id, origin: raw.origin as QueueItem["origin"] }) ? "multistream" : "dashboard";
    if (item.status === "running") item.status = "waiting";
    if (item.status === "waiting") interruptedIds.push(id);
    if (item.highlightStatus === "running") {
      item.highlightStatus = "failed";
      item.highlightError = "Sesi Highlight sebelumnya terputus. Tekan Ulangi Highlight.";
    }
    item.customized = raw.customized === true;
    if (typeof item.progress !== "number") item.progress = 0;
    if (typeof item.attempt !== "number") item.attempt = 0;
    if (item.origin === "multistream") {
      const pair = JSON.stringify([item.value, item.outputName ?? null]);
      if (multistreamSeen.has(pair)) continue;
      multistreamSeen.add(pair);
    }
    queue.push(item);
  }
  return { queue, handedToHookQueue, interruptedJobs, interruptedIds: interruptedIds.filter((id) => queue.some((item) => item.id === id)) };
}

// Live items of older versions stay in the stored queue until the hook queue has taken them, so
// a refused or interrupted hand-over loses nothing (the multi-stream upkeep hands them over).
let heldLiveItems: Record<string, unknown>[] = [];

export function loadStoredQueue(): RestoredQueue {
  const restored = restoreQueue(readStored<unknown[]>(STORAGE_KEYS.queue, []));
  heldLiveItems = [...restored.handedToHookQueue];
  return restored;
}

/** The older live items not yet taken by the hook queue. */
export function heldLegacyLiveItems(): readonly Record<string, unknown>[] {
  return heldLiveItems;
}

/** The hook queue took this older live item: it leaves the stored queue now. */
export function releaseLegacyLiveItem(id: string): void {
  heldLiveItems = heldLiveItems.filter((item) => item.id !== id);
  const stored = readStored<unknown[]>(STORAGE_KEYS.queue, []);
  if (Array.isArray(stored))
    storeNow(
      STORAGE_KEYS.queue,
      stored.filter((item) => !isPlainObject(item) || item.id !== id),
    );
}

/** Writes the queue 400 ms after the last change (a burst writes once). */
export function queueWriter(delay = LIST_WRITE_DELAY): (queue: QueueItem[]) => void {
  return (queue) => storeLater(STORAGE_KEYS.queue, () => [...queue, ...heldLiveItems], delay);
}
