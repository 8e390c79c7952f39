// The upload queue's background checks: the Shorts check of new YouTube items and the status
// polling of TikTok publishes still being processed.
import { isPlainObject } from "../common/storage";
import { invoke } from "../host";
import { applyTikTokStatus, friendlyPublishError, type ItemPatch, type PublishContext } from "./publishItem";
import type { UploadSnapshot } from "./uploadState";

export const TIKTOK_POLL_MS = 15000;

/** What the checks need of the store. */
export interface CheckedStore {
  readonly snapshot: UploadSnapshot;
  updateUploadItem(id: string, patch: ItemPatch): void;
  publishContext(): PublishContext;
}

export class UploadBackgroundChecks {
  private readonly checking = new Set<string>();
  private pollKey = "";
  private pollTimer: number | null = null;

  constructor(private readonly store: CheckedStore) {}

  /** Ends the polling (the store stops). */
  stop(): void {
    if (this.pollTimer !== null) window.clearInterval(this.pollTimer);
    this.pollTimer = null;
    this.pollKey = "";
  }

  /** The Shorts check of waiting YouTube items that have not been checked. */
  checkShorts(): void {
    for (const item of this.store.snapshot.items) {
      if (item.platform !== "youtube" || item.status !== "waiting" || item.compatibilityChecked || this.checking.has(item.id)) continue;
      this.checking.add(item.id);
      invoke("validate_social_media", { filePath: item.path, platform: "youtube" })
        .then((answer) => {
          const verdict = (isPlainObject(answer) ? answer : {}) as { compatible?: boolean; errors?: unknown[] };
          const first = Array.isArray(verdict.errors) && verdict.errors.length > 0 ? String(verdict.errors[0]) : "";
          this.store.updateUploadItem(item.id, {
            compatibilityChecked: true,
            compatibilityError: verdict.compatible === true ? undefined : first || "Video ini belum kompatibel dengan YouTube Shorts.",
          });
        })
        .catch((failure) =>
          this.store.updateUploadItem(item.id, { compatibilityChecked: true, compatibilityError: friendlyPublishError(failure) }),
        )
        .finally(() => this.checking.delete(item.id));
    }
  }

  /** Polls TikTok items still processing, at once and every 15 s, while signed in. */
  syncTikTokPolling(): void {
    const pending = this.store.snapshot.connections.signedIn
      ? this.store.snapshot.items.filter((item) => item.platform === "tiktok" && item.status === "processing" && item.tiktokPublishId)
      : [];
    const key = pending.map((item) => `${item.id}=${item.tiktokPublishId}`).join("|");
    if (key === this.pollKey) return;
    this.pollKey = key;
    if (this.pollTimer !== null) window.clearInterval(this.pollTimer);
    this.pollTimer = null;
    if (!key) return;
    const poll = () => {
      for (const item of this.store.snapshot.items) {
        if (item.platform !== "tiktok" || item.status !== "processing" || !item.tiktokPublishId) continue;
        invoke("poll_tiktok_publish", { publishId: item.tiktokPublishId, mode: item.tiktokMode || "direct" })
          .then((answer) => applyTikTokStatus(this.store.publishContext(), item.id, answer))
          .catch(() => this.store.updateUploadItem(item.id, { message: "TikTok masih memproses; status akan diperiksa lagi otomatis." }));
      }
    };
    poll();
    this.pollTimer = window.setInterval(poll, TIKTOK_POLL_MS);
  }
}
