// New upload items: one per chosen clip for one target, with texts that differ from those already
// queued, the first free time of the target's schedule and the message of its first check.
import { creatorFields } from "./publishItem";
import { scheduleNewItem, timeField } from "./schedule";
import { makeUploadTexts } from "./socialText";
import { merged } from "./uploadState";
import type { PublishCandidate } from "../common/publishCandidate";
import type { Platform, PublishTarget, TikTokCreatorInfo, UploadQueueItem } from "./types";

export interface NewItemTerms {
  now: number;
  /** The target's gap between items (hours). */
  gap: number;
  /** The YouTube anchor (the channel's latest scheduled time) in mode "studio", else null. */
  anchor: string | null;
  creatorInfo: TikTokCreatorInfo | null;
}

/**
 * The queue with an item for each candidate not queued for the target yet (failed items aside),
 * and how many were added.
 */
export function withNewUploadItems(
  items: readonly UploadQueueItem[],
  candidates: readonly PublishCandidate[],
  target: PublishTarget,
  { now, gap, anchor, creatorInfo }: NewItemTerms,
): { queue: UploadQueueItem[]; added: number } {
  const queue = [...items];
  const used = new Set<string>();
  for (const item of queue) {
    used.add(item.title);
    used.add(item.description);
  }
  let added = 0;
  for (const candidate of candidates) {
    const duplicate = queue.some(
      (item) =>
        item.clipKey === candidate.key &&
        item.platform === target.platform &&
        item.accountId === target.accountId &&
        item.status !== "failed",
    );
    if (duplicate) continue;
    const asShort = target.platform === "youtube" ? candidate.durationSec > 0 && candidate.durationSec <= 180 : true;
    const texts = makeUploadTexts(
      candidate.source || candidates[0]?.source || "",
      candidate.text,
      queue.length,
      used,
      candidate.label,
      asShort,
    );
    used.add(texts.title);
    used.add(texts.description);
    const item: UploadQueueItem = {
      id: `upload-${now}-${queue.length}`,
      clipKey: candidate.key,
      path: candidate.path,
      label: candidate.label,
      durationSec: Math.max(1, Math.round(candidate.durationSec) || 1),
      ...(candidate.thumbnail ? { thumbnail: candidate.thumbnail } : {}),
      platform: target.platform,
      accountId: target.accountId,
      accountLabel: target.label,
      title: texts.title,
      description: texts.description,
      missed: false,
      status: "waiting",
      progress: 0,
      message: initialMessage(target.platform),
      asShort,
      privacy: "private",
      audience: "",
      synthetic: false,
      tiktokMode: "direct",
      tiktokAllowComment: false,
      tiktokAllowDuet: false,
      tiktokAllowStitch: false,
      tiktokCommercial: false,
      tiktokBrandOrganic: false,
      tiktokBrandContent: false,
      tiktokConsentGiven: false,
    };
    const time =
      target.platform === "youtube"
        ? scheduleNewItem(queue, "youtube", gap, now, anchor, target.accountId)
        : scheduleNewItem(queue, target.platform, gap, now, null, target.accountId);
    if (time) item[timeField(target.platform)] = time;
    queue.push(target.platform === "tiktok" && creatorInfo ? merged(item, creatorFields(item, creatorInfo)) : item);
    added += 1;
  }
  return { queue, added };
}

export function initialMessage(platform: Platform): string {
  switch (platform) {
    case "youtube":
      return "Pilih audiens sebelum antrean dapat berjalan.";
    case "tiktok":
      return "Menunggu konfirmasi pengiriman.";
    case "x":
      return "Periksa teks post sebelum antrean dapat berjalan.";
    default:
      return "Memeriksa kesiapan upload.";
  }
}
