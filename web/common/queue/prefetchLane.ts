// The download lane: address sources are downloaded ahead of the runner, one at a time, while
// the disk keeps enough room, with retries of what can be retried and failures the user must act
// on (a missing or outdated yt-dlp) parked for the user.
import { storedSettings } from "../jobOptions";
import { errorText, formatBytes } from "../format";
import { backoffMs, downloadFailureCode, isRetryableFailure, parseStructuredError } from "./retryRules";
import { hostErrorCode } from "../../host";
import { isPrefetchActionCode } from "../../host/prefetchFailures";
import type { AttentionReason, PrefetchEntry, QueueItem } from "./types";
import type { QueueState } from "./queueState";
import {
  ATTEMPT_LIMIT,
  DISK_CHECK_FAILED,
  DISK_CHECK_FAILURE_LIMIT,
  DISK_CHECK_MS,
  DISK_NEXT_DOWNLOAD_BYTES,
  DISK_RESERVE_BYTES,
  POLL_MS,
  type DownloadResult,
} from "./queueTypes";

export class PrefetchLane {
  constructor(private readonly state: QueueState) {}

  /** A "prefetch_progress" line: updates the running entry of that resume key. */
  applyProgress(resumeKey: string, patch: Partial<PrefetchEntry>): void {
    const entry = Object.values(this.state.prefetch).find((e) => e.state === "running" && e.resumeKey === resumeKey);
    if (!entry) return;
    this.state.setPrefetchEntry(entry.itemId, { ...entry, ...patch });
  }

  start(): void {
    if (this.state.prefetchLoopActive) return;
    this.state.prefetchLoopActive = true;
    void this.loop();
  }

  /** The item's download result once its download exists (the lane is started if it stopped). */
  async waitForDownload(itemId: string): Promise<DownloadResult> {
    const s = this.state;
    for (;;) {
      if (s.stopAll || !s.item(itemId) || s.cancelledItems.has(itemId)) return { state: "cancelled" };
      const promise = s.prefetchPromises.get(itemId);
      if (promise) return promise;
      if (!s.prefetchLoopActive) this.start();
      await s.hooks.sleep(POLL_MS);
    }
  }

  private async loop(): Promise<void> {
    const s = this.state;
    let diskFailures = 0;
    let diskFailureItem: string | null = null;
    try {
      while (!s.stopAll) {
        if (s.paused) {
          await s.hooks.sleep(POLL_MS);
          continue;
        }
        const next = s.queue.find((entry) => entry.status === "waiting" && entry.source === "url" && !s.prefetchPromises.has(entry.id));
        if (!next) {
          if (!s.runnerActive) break;
          const attention = s.queue.filter((entry) => entry.status === "needs_attention").length;
          s.setDownloadStatus(attention > 0 ? `Menunggu tindakan Anda. ${attention} video.` : "");
          await s.hooks.sleep(POLL_MS);
          continue;
        }
        const free = await this.readDiskFree();
        if (!free.ok) {
          // A check that keeps failing would hold the download for ever: after a few tries the
          // item fails with the reason instead.
          diskFailures = next.id === diskFailureItem ? diskFailures + 1 : 1;
          diskFailureItem = next.id;
          if (diskFailures >= DISK_CHECK_FAILURE_LIMIT) {
            this.failDownload(next, `${DISK_CHECK_FAILED} ${free.reason}`);
            diskFailures = 0;
            continue;
          }
          s.setDownloadStatus(`${DISK_CHECK_FAILED} ${free.reason.replace(/\.$/, "")}. Download berikutnya ditahan dan dicoba lagi.`);
          await s.hooks.sleep(DISK_CHECK_MS);
          continue;
        }
        diskFailures = 0;
        if (free.bytes - DISK_RESERVE_BYTES < DISK_NEXT_DOWNLOAD_BYTES) {
          s.setDownloadStatus(`Ruang disk hampir habis (${formatBytes(free.bytes)} tersisa); download berikutnya ditahan.`);
          await s.hooks.sleep(DISK_CHECK_MS);
          continue;
        }
        const fresh = s.item(next.id);
        if (!s.stopAll && !s.paused && fresh?.status === "waiting") {
          s.setDownloadStatus("");
          s.setFlags({ downloadingKey: fresh.resumeKey });
          try {
            await this.prefetchItem(fresh);
          } finally {
            s.setFlags({ downloadingKey: null });
          }
        }
      }
    } finally {
      s.prefetchLoopActive = false;
      s.setDownloadStatus("");
    }
  }

  /** The free bytes for downloads, or why they could not be read. */
  private async readDiskFree(): Promise<{ ok: true; bytes: number } | { ok: false; reason: string }> {
    try {
      const bytes = Number(await this.state.hooks.invoke("get_disk_free_bytes"));
      if (Number.isFinite(bytes)) return { ok: true, bytes };
      return { ok: false, reason: "jawaban tidak terbaca" };
    } catch (error) {
      return { ok: false, reason: errorText(error) || "jawaban tidak terbaca" };
    }
  }

  /** Ends an item's download before it started: the runner then fails the item with the text. */
  private failDownload(item: QueueItem, error: string): void {
    this.state.prefetchPromises.set(item.id, Promise.resolve({ state: "failed", error }));
    this.state.setPrefetchEntry(item.id, { ...this.freshEntry(item, 0), state: "failed", error });
    this.state.setDownloadStatus("");
  }

  /** Downloads one item's source (the same promise while one exists for the item). */
  prefetchItem(item: QueueItem): Promise<DownloadResult> {
    const existing = this.state.prefetchPromises.get(item.id);
    if (existing) return existing;
    const promise = this.download(item);
    this.state.prefetchPromises.set(item.id, promise);
    return promise;
  }

  private freshEntry(item: QueueItem, attempt: number): PrefetchEntry {
    return {
      itemId: item.id,
      resumeKey: item.resumeKey,
      label: item.label,
      state: "running",
      attempt,
      progress: 0,
      speed: 0,
      downloaded: 0,
      total: 0,
      eta: 0,
      updatedAt: this.state.hooks.now(),
    };
  }

  private downloadCancelled(item: QueueItem): boolean {
    const s = this.state;
    return s.stopAll || s.cancelledItems.has(item.id) || s.cancelledKeys.has(item.resumeKey);
  }

  private async download(item: QueueItem): Promise<DownloadResult> {
    const s = this.state;
    const key = item.resumeKey;
    if (!s.stopAll && !s.cancelledItems.has(item.id)) s.cancelledKeys.delete(key);
    const options: Record<string, unknown> = { ...storedSettings(item.options) };
    if (item.outputGroup) options.output_group = item.outputGroup;
    if (item.outputName) options.output_name = item.outputName;
    for (let attempt = 0; attempt < ATTEMPT_LIMIT; attempt += 1) {
      if (this.downloadCancelled(item)) return { state: "cancelled" };
      s.setPrefetchEntry(item.id, this.freshEntry(item, attempt));
      try {
        await s.hooks.invoke("prefetch_source", { url: item.value, resumeKey: key, options });
        if (this.downloadCancelled(item)) {
          s.setPrefetchEntry(item.id, null);
          return { state: "cancelled" };
        }
        const entry = s.prefetch[item.id] ?? this.freshEntry(item, attempt);
        s.setPrefetchEntry(item.id, { ...entry, state: "done", progress: 100, speed: 0, eta: 0, updatedAt: s.hooks.now() });
        return { state: "done" };
      } catch (thrown) {
        if (s.stopAll || s.cancelledKeys.has(key)) {
          s.setPrefetchEntry(item.id, null);
          return { state: "cancelled" };
        }
        const text = errorText(thrown);
        const structured = parseStructuredError(text);
        const entry = s.prefetch[item.id] ?? this.freshEntry(item, attempt);
        if (structured && isPrefetchActionCode(structured.code)) {
          const reason: AttentionReason = structured.code;
          const partialBytes = Number(structured.partial_bytes);
          const partial = Number.isFinite(partialBytes) && partialBytes > 0 ? partialBytes : 0;
          const earlier = s.item(item.id)?.attention?.firstDetectedAt;
          s.updateItem(item.id, {
            status: "needs_attention",
            error: structured.message,
            attention: {
              reason,
              message: structured.message,
              firstDetectedAt: earlier ?? s.hooks.now(),
              deferredOnce: true,
              partialBytes: partial,
            },
          });
          s.setPrefetchEntry(item.id, {
            ...entry,
            state: "needs_attention",
            error: structured.message,
            attentionReason: reason,
            partialBytes: partial,
            updatedAt: s.hooks.now(),
          });
          return { state: "needs_attention" };
        }
        const message = structured ? structured.message : text;
        const code = downloadFailureCode(text, hostErrorCode(thrown));
        const retryable = isRetryableFailure(code);
        if (!retryable || attempt === ATTEMPT_LIMIT - 1) {
          s.setPrefetchEntry(item.id, { ...entry, state: "failed", error: message, updatedAt: s.hooks.now() });
          return { state: "failed", error: message, code, final: !retryable };
        }
        const until = s.hooks.now() + backoffMs(attempt);
        while (s.hooks.now() < until && !this.downloadCancelled(item)) await s.hooks.sleep(POLL_MS);
      }
    }
    return { state: "failed", error: "Download gagal." };
  }
}
