// The dashboard's clip-job queue. The host runs at most one clip job and keeps no queue, so the
// page does: it downloads address sources ahead in a lane of their own, starts one job at a time,
// waits for each job's final worker event, retries what can be retried, parks sources that need
// the user's YouTube verification, holds downloads while the disk runs low and waits while the
// processing capacity is taken.
//
// Everything runs on the page's one thread. The runner, the prefetch loop and each download are
// async sequences that interleave at their waits; they always read the queue through the shared
// state (updated synchronously on every change), never through a copy taken earlier. This class
// is the queue's face to the page: what it observes, and what the user does to the queue.
import { errorText } from "../format";
import { isMultistreamItem, type PrefetchEntry, type QueueItem, type QueueStatus, type WorkerEvent } from "./types";
import { HighlightRunner } from "./highlightRunner";
import { JobRunner } from "./jobRunner";
import { PrefetchLane } from "./prefetchLane";
import { QueueState } from "./queueState";
import {
  applyPatch,
  type DownloadResult,
  type EngineHooks,
  type EngineSnapshot,
  type HighlightEdit,
  type Patch,
  type RunResult,
} from "./queueTypes";

export type { DownloadResult, EngineHooks, EngineSnapshot, HighlightEdit, RunResult };

export class QueueEngine {
  private readonly state: QueueState;
  private readonly lane: PrefetchLane;
  private readonly highlights: HighlightRunner;
  private readonly runner: JobRunner;

  constructor(hooks: EngineHooks, initialQueue: QueueItem[] = []) {
    this.state = new QueueState(hooks, initialQueue);
    this.lane = new PrefetchLane(this.state);
    this.highlights = new HighlightRunner(this.state);
    this.runner = new JobRunner(this.state, this.lane, this.highlights);
  }

  // ---- observation ------------------------------------------------------------------------

  get mailbox() {
    return this.state.mailbox;
  }

  subscribe = (listener: () => void): (() => void) => this.state.subscribe(listener);

  getSnapshot = (): EngineSnapshot => this.state.getSnapshot();

  get items(): QueueItem[] {
    return this.state.queue;
  }

  item(id: string): QueueItem | undefined {
    return this.state.item(id);
  }

  itemIdForJob(jobId: string): string | undefined {
    return this.state.jobToItem.get(jobId);
  }

  /** The job's queue item: the live one, else the copy kept when the job started. */
  itemForJob(jobId: string): QueueItem | undefined {
    const id = this.state.jobToItem.get(jobId);
    return (id && this.state.item(id)) || this.state.jobItemCopy.get(jobId);
  }

  highlightItemForJob(jobId: string): string | undefined {
    return this.state.highlightJobToItem.get(jobId);
  }

  /** Whether a job start is on its way to the host. */
  startInFlight(): boolean {
    return this.state.startsInFlight > 0;
  }

  /** Whether the job is a queue item's (clip job or highlight compilation). */
  knowsJob(jobId: string): boolean {
    return this.state.jobToItem.has(jobId) || this.state.highlightJobToItem.has(jobId);
  }

  isBusy(): boolean {
    return this.state.busy;
  }

  // ---- changes from worker events and other pages -----------------------------------------

  /** Changes one item (fields set to undefined are removed). Unknown ids change nothing. */
  updateItem(id: string, patch: Patch): void {
    this.state.updateItem(id, patch);
  }

  /** Appends items (submission, re-render copy, multi-stream renders). */
  appendItems(items: QueueItem[]): void {
    if (items.length === 0) return;
    this.state.setQueue([...this.state.queue, ...items]);
  }

  setPrefetchEntry(itemId: string, entry: PrefetchEntry | null): void {
    this.state.setPrefetchEntry(itemId, entry);
  }

  /** A "prefetch_progress" line: updates the running entry of that resume key. */
  applyPrefetchProgress(resumeKey: string, patch: Partial<PrefetchEntry>): void {
    this.lane.applyProgress(resumeKey, patch);
  }

  /** Resolves with the job's final worker event, also when it came before this call. */
  waitForFinalEvent(jobId: string): Promise<WorkerEvent> {
    return this.state.mailbox.wait(jobId);
  }

  /** Hands a final event to its waiter (or keeps it). Answers false for a repeat. */
  deliverFinalEvent(jobId: string, event: WorkerEvent): boolean {
    return this.state.mailbox.deliver(jobId, event);
  }

  /** The worker reported the job's source file ("source_ready"). */
  rememberSourcePath(jobId: string, path: string): void {
    this.state.reportedSourcePaths.set(jobId, path);
  }

  /** The highlight job's mapping goes once its final event was handled. */
  dropHighlightJob(jobId: string): void {
    this.state.highlightJobToItem.delete(jobId);
  }

  // ---- running ----------------------------------------------------------------------------

  /** Starts the runner unless it runs or a stop is in flight; a running one picks new items up. */
  runQueue(): void {
    this.runner.runQueue();
  }

  /** Runs one item through up to three render attempts. */
  runItem(start: QueueItem): Promise<RunResult> {
    return this.runner.runItem(start);
  }

  /** Downloads one item's source (the same promise while one exists for the item). */
  prefetchItem(item: QueueItem): Promise<DownloadResult> {
    return this.lane.prefetchItem(item);
  }

  /** Runs the item's highlight compilation again ("Ulangi Highlight", the editor's re-run). */
  startHighlightForItem(item: QueueItem, selection?: string | null, edit?: HighlightEdit): Promise<void> {
    return this.highlights.startForItem(item, selection, edit);
  }

  cancelHighlight(item: QueueItem): Promise<void> {
    return this.highlights.cancel(item);
  }

  // ---- user operations --------------------------------------------------------------------

  /** Stops the running job, or the running download when no job runs. */
  async stopActiveJob(): Promise<void> {
    const jobId = this.state.currentJobId;
    const current = this.state.currentItemId ? this.state.item(this.state.currentItemId) : undefined;
    const key = jobId ? null : current?.source === "url" ? current.resumeKey : this.state.downloadingKey;
    if ((!jobId && !key) || this.state.stopping) return;
    if (current) this.state.cancelledItems.add(current.id);
    this.state.setFlags({ stopping: true });
    this.state.hooks.showError(null);
    this.state.notice("Menghentikan job aktif dan seluruh proses turunannya...");
    try {
      if (jobId) {
        await this.state.hooks.invoke("cancel_job", { jobId });
      } else if (key) {
        this.state.cancelledKeys.add(key);
        await this.state.hooks.invoke("cancel_prefetch", { resumeKey: key });
        if (current) this.state.updateItem(current.id, { status: "cancelled" });
      }
    } catch (error) {
      if (current) this.state.cancelledItems.delete(current.id);
      this.state.hooks.showError(`Job gagal dihentikan: ${errorText(error)}`);
    } finally {
      this.state.setFlags({ stopping: false });
    }
  }

  /** Stops the running job and every download, and cancels every waiting item. */
  async stopAllJobs(): Promise<void> {
    if (this.state.stopping) return;
    this.state.stopAll = true;
    const keys = new Set<string>();
    for (const entry of this.state.queue) {
      if (entry.status === "waiting" && entry.source === "url") keys.add(entry.resumeKey);
    }
    if (this.state.downloadingKey) keys.add(this.state.downloadingKey);
    for (const key of keys) this.state.cancelledKeys.add(key);
    this.state.setQueue(this.state.queue.map((entry) => (entry.status === "waiting" ? { ...entry, status: "cancelled" } : entry)));
    this.state.setFlags({ stopping: true });
    this.state.hooks.showError(null);
    this.state.notice("Menghentikan semua job...");
    const calls: Promise<unknown>[] = [...keys].map((resumeKey) => this.state.hooks.invoke("cancel_prefetch", { resumeKey }));
    if (this.state.currentJobId) calls.push(this.state.hooks.invoke("cancel_job", { jobId: this.state.currentJobId }));
    const results = await Promise.allSettled(calls);
    const failures = results.flatMap((r) => (r.status === "rejected" ? [errorText(r.reason)] : []));
    if (failures.length > 0) {
      this.state.hooks.showError(`Semua job gagal dihentikan: ${failures.join("; ")}`);
    } else {
      await Promise.allSettled([...this.state.prefetchPromises.values()]);
      this.state.notice("Antrean dibatalkan. Hasil yang sudah selesai tetap tersimpan.");
    }
    this.state.setFlags({ stopping: false });
  }

  togglePause(): void {
    this.state.setFlags({ paused: !this.state.paused });
    this.state.notice(this.state.paused ? "Antrean akan dijeda setelah proses aktif selesai." : "Antrean dilanjutkan.");
  }

  private forget(item: QueueItem, dropEntry: boolean): void {
    this.state.prefetchPromises.delete(item.id);
    this.state.cancelledItems.delete(item.id);
    this.state.cancelledKeys.delete(item.resumeKey);
    if (dropEntry && this.state.prefetch[item.id]) this.state.setPrefetchEntry(item.id, null);
  }

  /** Puts failed (or also waiting and cancelled) items back and runs the queue. */
  resumeQueue(failedOnly: boolean): void {
    if (this.state.stopping) return;
    const statuses: QueueStatus[] = failedOnly ? ["failed"] : ["waiting", "failed", "cancelled"];
    const concerned = this.state.queue.filter((entry) => statuses.includes(entry.status));
    if (concerned.length === 0) return;
    for (const entry of concerned) this.forget(entry, false);
    const ids = new Set(concerned.map((entry) => entry.id));
    this.state.setQueue(
      this.state.queue.map((entry) => (ids.has(entry.id) ? applyPatch(entry, { status: "waiting", error: undefined }) : entry)),
    );
    this.runQueue();
  }

  /**
   * The resume banner's "Lanjutkan Semua": runs the items a restart interrupted, and only them.
   * What failed or was cancelled before the restart stays so until the user retries it.
   */
  resumeInterrupted(ids: readonly string[]): void {
    if (this.state.stopping) return;
    const wanted = new Set(ids);
    const concerned = this.state.queue.filter((entry) => wanted.has(entry.id) && entry.status === "waiting");
    for (const entry of concerned) this.forget(entry, false);
    if (concerned.length > 0) this.runQueue();
  }

  retryQueueItem(id: string): void {
    const item = this.state.item(id);
    if (!item || item.status === "running" || item.status === "completed") return;
    this.forget(item, true);
    this.state.updateItem(id, { status: "waiting", error: undefined, progress: 0, attention: undefined });
    this.runQueue();
  }

  /** Whether the dedicated YouTube session can now download the first parked address. */
  async checkYoutubeSession(): Promise<boolean> {
    const first = this.state.queue.find((entry) => entry.status === "needs_attention" && entry.source === "url");
    if (!first) return false;
    try {
      const answer = (await this.state.hooks.invoke("probe_source_quality", {
        source: first.value,
        sourceMode: "url",
        useYoutubeSession: true,
      })) as Record<string, unknown> | null;
      const height = Number(answer?.height);
      if (!Number.isFinite(height)) return false;
      return height >= (answer?.is_live === true ? 720 : 1080);
    } catch {
      return false;
    }
  }

  /**
   * "Coba Semua". Without a way to open the YouTube verification in this build, the notice of an
   * unverified session does not send the user to a button that is not there.
   */
  async retryAttentionItems(verificationAvailable = true): Promise<void> {
    if (!this.state.queue.some((entry) => entry.status === "needs_attention")) return;
    this.state.notice("Memeriksa sesi YouTube...");
    if (!(await this.checkYoutubeSession())) {
      this.state.notice(
        verificationAvailable
          ? "Sesi YouTube belum terverifikasi. Buka Verifikasi YouTube dan selesaikan login lebih dulu."
          : "Sesi YouTube belum terverifikasi. Verifikasi YouTube belum tersedia di versi ini.",
      );
      return;
    }
    const parked = this.state.queue.filter((entry) => entry.status === "needs_attention");
    for (const entry of parked) {
      this.state.prefetchPromises.delete(entry.id);
      this.state.cancelledKeys.delete(entry.resumeKey);
      if (this.state.prefetch[entry.id]) this.state.setPrefetchEntry(entry.id, null);
    }
    const ids = new Set(parked.map((entry) => entry.id));
    this.state.setQueue(
      this.state.queue.map((entry) =>
        ids.has(entry.id) ? applyPatch(entry, { status: "waiting", error: undefined, progress: 0, attention: undefined }) : entry,
      ),
    );
    this.state.notice(`${parked.length} video dikembalikan ke antrean download.`);
    this.runQueue();
  }

  /** The item whose download the panel shows (the first running download of a waiting item). */
  shownDownloadItemId(): string | null {
    if (this.state.currentJobId) return null;
    for (const entry of Object.values(this.state.prefetch)) {
      if (entry.state === "running" && this.state.item(entry.itemId)?.status === "waiting") return entry.itemId;
    }
    return null;
  }

  removeQueueItem(item: QueueItem): void {
    const current = this.state.item(item.id);
    if (!current || current.status === "running" || this.shownDownloadItemId() === current.id) return;
    this.state.cancelledKeys.add(current.resumeKey);
    this.state.hooks.invoke("cancel_prefetch", { resumeKey: current.resumeKey }).catch(() => {});
    this.state.prefetchPromises.delete(current.id);
    if (this.state.prefetch[current.id]) this.state.setPrefetchEntry(current.id, null);
    this.state.setQueue(this.state.queue.filter((entry) => entry.id !== current.id));
  }

  /** Swaps a waiting item with the next waiting item in that direction, over multi-stream items. */
  moveQueueItem(id: string, direction: -1 | 1): void {
    const from = this.state.queue.findIndex((entry) => entry.id === id);
    if (from < 0 || this.state.queue[from].status !== "waiting") return;
    let to = from + direction;
    while (to >= 0 && to < this.state.queue.length && isMultistreamItem(this.state.queue[to])) to += direction;
    if (to < 0 || to >= this.state.queue.length || this.state.queue[to].status !== "waiting") return;
    const next = [...this.state.queue];
    [next[from], next[to]] = [next[to], next[from]];
    this.state.setQueue(next);
  }

  clearCompletedItems(): void {
    this.state.setQueue(
      this.state.queue.filter(
        (entry) =>
          entry.status !== "completed" ||
          isMultistreamItem(entry) ||
          entry.highlightStatus === "running" ||
          entry.id === this.state.currentItemId,
      ),
    );
  }
}
