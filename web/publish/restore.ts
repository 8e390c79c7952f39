// The stored upload queue as the main window loads it: interrupted publishes come back waiting
// (or, for a TikTok publish whose id is known, processing), old TikTok items get the flags they
// lacked, and local send times that passed while the program was closed are marked missed.
import { STORAGE_KEYS, isPlainObject, readStored } from "../common/storage";
import type { UploadQueueItem } from "./types";

export const INTERRUPTED_MESSAGE = "Sesi sebelumnya terputus.";
export const TIKTOK_RESUMED_MESSAGE = "Melanjutkan pemeriksaan status TikTok.";

export interface RestoredQueue {
  items: UploadQueueItem[];
  /** Items reset to waiting because their publish was cut off (the dashboard's resume banner). */
  interrupted: number;
}

export function restoreUploadQueue(stored: unknown, now: number): RestoredQueue {
  const entries = Array.isArray(stored) ? stored.filter(isPlainObject) : [];
  let interrupted = 0;
  const items = entries.map((entry) => {
    const item = { ...entry } as unknown as UploadQueueItem;
    if (item.platform === "tiktok") item.tiktokMode = "direct";
    if (item.status === "uploading") {
      if (item.platform === "tiktok" && item.tiktokPublishId) {
        item.status = "processing";
        item.progress = Math.max(92, Number(item.progress) || 0);
        item.message = TIKTOK_RESUMED_MESSAGE;
      } else {
        item.status = "waiting";
        item.progress = 0;
        item.message = INTERRUPTED_MESSAGE;
        interrupted += 1;
      }
    }
    if (item.platform === "tiktok") {
      const raw = entry as Record<string, unknown>;
      for (const flag of ["tiktokAllowComment", "tiktokAllowDuet", "tiktokAllowStitch", "tiktokConsentGiven"] as const) {
        if (typeof raw[flag] !== "boolean") item[flag] = false;
      }
      if (typeof raw.tiktokCommercial !== "boolean")
        item.tiktokCommercial = raw.tiktokBrandOrganic === true || raw.tiktokBrandContent === true;
    }
    if (item.platform !== "youtube" && item.status === "waiting" && item.sendAt && !item.missed) {
      const at = Date.parse(item.sendAt);
      if (Number.isFinite(at) && at <= now) item.missed = true;
    }
    return item;
  });
  return { items, interrupted };
}

export function loadUploadQueue(now: number): RestoredQueue {
  return restoreUploadQueue(
    readStored<unknown>(STORAGE_KEYS.uploadQueue, [], () => true),
    now,
  );
}
