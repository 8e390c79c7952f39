// The runner: takes the waiting items one at a time, waits for an address item's download,
// starts the clip job (waiting while the processing capacity is taken), waits for its final
// worker event and retries what can be retried.
import { errorText } from "../format";
import { hostErrorCode, isHostError, workerFailureCode } from "../../host";
import { backoffMs, isRetryableFailure } from "./retryRules";
import { isolatedName } from "../textParts";
import type { QueueItem, QueueStatus } from "./types";
import type { HighlightRunner } from "./highlightRunner";
import type { PrefetchLane } from "./prefetchLane";
import type { QueueState } from "./queueState";
import { ATTEMPT_LIMIT, CAPACITY_WAIT_MS, POLL_MS, jobOptionsForItem, type Patch, type RunResult } from "./queueTypes";

export class JobRunner {
  constructor(
    private readonly state: QueueState,
    private readonly lane: PrefetchLane,
    private readonly highlights: HighlightRunner,
  ) {}

  /** Starts the runner unless it runs or a stop is in flight; a running one picks new items up. */
  runQueue(): void {
    if (this.state.runnerActive || this.state.stopping) return;
    void this.run();
  }

  private async run(): Promise<void> {
    const s = this.state;
    s.runnerActive = true;
    s.stopAll = false;
    s.setFlags({ busy: true });
    this.lane.start();
    let failures = 0;
    // Failures that another try could mend; the closing message offers a retry only for those.
    let mendable = 0;
    try {
      while (!s.stopAll) {
        if (s.currentItemId !== null) s.setFlags({ currentItemId: null });
        await this.waitWhilePaused();
        if (s.stopAll) break;
        const next = s.queue.find((entry) => entry.status === "waiting");
        if (!next) break;
        s.setFlags({ currentItemId: next.id });
        if (next.source === "url") {
          s.notice(`Menunggu download ${next.label} selesai. Render akan mulai dari cache.`);
          const download = await this.lane.waitForDownload(next.id);
          if (download.state === "cancelled") {
            s.updateItem(next.id, { status: "cancelled" });
            continue;
          }
          if (download.state === "needs_attention") {
            // The download parked the item; guard against a stale "waiting" all the same.
            if (s.item(next.id)?.status === "waiting") s.updateItem(next.id, { status: "needs_attention" });
            continue;
          }
          if (download.state === "failed") {
            failures += 1;
            if (!download.final) mendable += 1;
            s.updateItem(next.id, { status: "failed", error: download.error || "Download gagal.", errorCode: download.code });
            continue;
          }
        }
        const fresh = s.item(next.id);
        if (!fresh || fresh.status !== "waiting") continue;
        const result = await this.runItem(fresh);
        if (result === "failed") {
          failures += 1;
          if (isRetryableFailure(s.item(fresh.id)?.errorCode)) mendable += 1;
        }
        if (result === "cancelled") break;
      }
    } catch (error) {
      s.hooks.showError(errorText(error));
    } finally {
      if (s.stopAll) {
        s.setQueue(s.queue.map((entry) => (entry.status === "waiting" ? { ...entry, status: "cancelled" } : entry)));
      }
      s.runnerActive = false;
      s.setFlags({ currentItemId: null, paused: false, currentJobId: null, busy: false });
      if (failures > 0)
        s.hooks.showError(
          mendable > 0
            ? `${failures} video gagal diproses. Gunakan tombol Ulangi yang Gagal.`
            : `${failures} video gagal diproses. Alasannya tertulis di kartu antrean.`,
        );
    }
  }

  private async waitWhilePaused(): Promise<void> {
    const s = this.state;
    while (s.paused && !s.stopAll) {
      s.notice("Antrean dijeda. Job berikutnya belum dimulai.");
      await s.hooks.sleep(POLL_MS);
    }
  }

  private async startJob(item: QueueItem, options: Record<string, unknown>, started: (jobId: string) => void): Promise<string> {
    const s = this.state;
    const folders = s.hooks.folders();
    for (;;) {
      if (s.stopAll || s.isCancelled(item.id)) throw "Job dibatalkan sebelum worker dimulai.";
      try {
        return await s.sendStart(
          () =>
            item.source === "local"
              ? s.hooks.invoke("start_local_job", { path: item.value, options, ...folders })
              : s.hooks.invoke("start_job", { url: item.value, options, ...folders }),
          started,
        );
      } catch (error) {
        if (isHostError(error, "capacity_full") && !s.stopAll) {
          s.notice("Menunggu slot proses: worker Multi-Stream atau render Party sedang berjalan.");
          await s.hooks.sleep(CAPACITY_WAIT_MS);
          continue;
        }
        // The refusal as it came: its message and its code.
        throw error;
      }
    }
  }

  private cancelledOutcome(itemId: string): RunResult {
    this.state.updateItem(itemId, { status: "cancelled" });
    return this.state.stopAll ? "cancelled" : "done";
  }

  /** Runs one item through up to three render attempts. */
  async runItem(start: QueueItem): Promise<RunResult> {
    const s = this.state;
    const id = start.id;
    for (let attempt = 0; attempt < ATTEMPT_LIMIT; attempt += 1) {
      await this.waitWhilePaused();
      if (s.stopAll) return "cancelled";
      if (s.isCancelled(id)) {
        // Leave no "waiting" item behind, or the runner would pick it up again at once.
        if (s.item(id)?.status === "waiting") s.updateItem(id, { status: "cancelled" });
        return "done";
      }
      const current = s.item(id);
      if (!current) return "done";
      s.updateItem(id, { status: "running", progress: 0, error: undefined, attempt });
      const item = s.item(id)!;
      const position = s.queue.findIndex((entry) => entry.id === id) + 1;
      const suffix = attempt === 0 ? "" : ` (percobaan ${attempt + 1} dari ${ATTEMPT_LIMIT})`;
      const options = jobOptionsForItem(item);
      s.hooks.onAttemptStart?.(item, [
        `Antrean ${position}/${s.queue.length}: ${item.label}${suffix}`,
        options.smart_framing ? "Smart framing aktif: wajah, teks, dokumen, objek, dan full frame." : "Smart framing nonaktif.",
        options.active_speaker_tracking ? "Active speaker aktif: crop mengikuti pembicara yang stabil." : "Active speaker nonaktif.",
      ]);
      s.notice(`Menyiapkan video ${position} dari ${s.queue.length}${suffix}`);

      let error = "";
      let errorCode: string | undefined;
      let jobId: string | null = null;
      try {
        jobId = await this.startJob(item, options, (started) => {
          s.jobToItem.set(started, id);
          s.jobItemCopy.set(started, s.item(id) ?? item);
        });
        s.setFlags({ currentJobId: jobId });
        if (s.stopAll || s.isCancelled(id)) {
          try {
            await s.hooks.invoke("cancel_job", { jobId });
          } catch (cancelError) {
            s.hooks.showError(`Worker belum berhasil dihentikan: ${errorText(cancelError)}`);
          }
        }
        const event = await s.mailbox.wait(jobId);
        s.jobToItem.delete(jobId);
        s.jobItemCopy.delete(jobId);
        const status: QueueStatus = event.type === "job_completed" ? "completed" : event.type === "job_failed" ? "failed" : "cancelled";
        const failed = status === "failed";
        const patch: Patch = {
          status,
          error: failed ? errorText(event.message) : undefined,
          errorCode: failed ? workerFailureCode(event.code) : undefined,
        };
        if (status === "completed") patch.progress = 100;
        if (typeof event.output_dir === "string" && event.output_dir) patch.outputDir = event.output_dir;
        if (typeof event.metadata_path === "string" && event.metadata_path) patch.metadataPath = event.metadata_path;
        s.updateItem(id, patch);
        if (event.type === "job_cancelled") return s.stopAll ? "cancelled" : "done";
        if (event.type === "job_completed") {
          await this.highlights.afterCompleted(id, jobId);
          return "done";
        }
        error = errorText(event.message);
        errorCode = workerFailureCode(event.code);
        if (s.stopAll || s.isCancelled(id)) return this.cancelledOutcome(id);
      } catch (thrown) {
        error = errorText(thrown);
        errorCode = hostErrorCode(thrown);
        if (s.stopAll || s.isCancelled(id)) return this.cancelledOutcome(id);
      } finally {
        if (jobId !== null) {
          s.jobToItem.delete(jobId);
          s.jobItemCopy.delete(jobId);
          if (s.currentJobId === jobId) s.setFlags({ currentJobId: null });
        }
      }

      if (!isRetryableFailure(errorCode) || attempt === ATTEMPT_LIMIT - 1) {
        s.updateItem(id, { status: "failed", error, errorCode });
        return "failed";
      }
      const wait = backoffMs(attempt);
      s.updateItem(id, { status: "waiting", error, errorCode });
      s.notice(`${isolatedName(item.label)} gagal. Mencoba lagi otomatis dalam ${wait / 1000} detik.`);
      const until = s.hooks.now() + wait;
      while (s.hooks.now() < until) {
        if (s.stopAll) return "cancelled";
        await s.hooks.sleep(POLL_MS);
      }
      if (s.stopAll) return "cancelled";
    }
    return "failed";
  }
}
