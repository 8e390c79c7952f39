// The dashboard's clip-job queue. The host runs at most one clip job and keeps no queue, so the
// page does: it downloads address sources ahead in a lane of their own, starts one job at a time,
// waits for each job's final worker event, retries what can be retried, parks sources that need
// the user's YouTube verification, holds downloads while the disk runs low and waits while the
// processing capacity is taken.
//
// Everything runs on the page's one thread. The runner, the prefetch loop and each download are
// async sequences that interleave at their waits; they always read the queue through `queue`
// (updated synchronously on every change), never through a copy taken earlier.
import { storedSettings } from "../jobOptions";
import type { HostInvoke } from "../../host";
import { FinalEventMailbox } from "./finalEventMailbox";
import { errorText, formatBytes } from "../format";
import { randomUuid } from "../uuid";
import { backoffMs, isRetryableError, parseStructuredError } from "./retryRules";
import {
  isMultistreamItem,
  itemSourcePath,
  type AttentionReason,
  type PrefetchEntry,
  type QueueItem,
  type QueueStatus,
  type WorkerEvent,
} from "./types";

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
export const CAPACITY_REFUSAL = "Kapasitas proses penuh";

export type DownloadResult =
  | { state: "done" }
  | { state: "cancelled" }
  | { state: "needs_attention" }
  | { state: "failed"; error: string };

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

interface Flags {
  busy?: boolean;
  stopping?: boolean;
  paused?: boolean;
  currentItemId?: string | null;
  currentJobId?: string | null;
  downloadingKey?: string | null;
}

type Patch = Partial<QueueItem> & Record<string, unknown>;

function applyPatch(item: QueueItem, patch: Patch): QueueItem {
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

export class QueueEngine {
  readonly mailbox = new FinalEventMailbox();
  private queue: QueueItem[];
  private prefetch: Record<string, PrefetchEntry> = {};
  private readonly prefetchPromises = new Map<string, Promise<DownloadResult>>();
  private readonly cancelledItems = new Set<string>();
  private readonly cancelledKeys = new Set<string>();
  private runnerActive = false;
  private prefetchLoopActive = false;
  private stopAll = false;
  private paused = false;
  private busy = false;
  private stopping = false;
  private currentItemId: string | null = null;
  private downloadingKey: string | null = null;
  private currentJobId: string | null = null;
  private downloadStatus = "";
  private readonly jobToItem = new Map<string, string>();
  private readonly jobItemCopy = new Map<string, QueueItem>();
  private readonly highlightJobToItem = new Map<string, string>();
  private readonly itemToHighlightJob = new Map<string, string>();
  /** Start commands on their way (their job's events may arrive before the answer). */
  private startsInFlight = 0;
  private previousAttentionCount: number | null = null;
  private lastAttentionNotice = -Infinity;
  private snapshot: EngineSnapshot;
  private readonly listeners = new Set<() => void>();
  private readonly hooks: Required<Omit<EngineHooks, "onAttemptStart" | "onStartSettled" | "persist" | "playChime" | "attentionSound">> &
    EngineHooks;

  constructor(hooks: EngineHooks, initialQueue: QueueItem[] = []) {
    this.hooks = {
      now: () => Date.now(),
      sleep: (ms) => new Promise<void>((resolve) => setTimeout(resolve, ms)),
      uuid: randomUuid,
      showNotice: () => {},
      showError: () => {},
      folders: () => ({ renderOutputDir: "", downloadOutputDir: "" }),
      ...hooks,
    };
    this.queue = initialQueue;
    this.previousAttentionCount = initialQueue.filter((entry) => entry.status === "needs_attention").length;
    this.snapshot = this.makeSnapshot();
  }

  // ---- observation ------------------------------------------------------------------------

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getSnapshot = (): EngineSnapshot => this.snapshot;

  private makeSnapshot(): EngineSnapshot {
    return {
      queue: this.queue,
      prefetch: this.prefetch,
      busy: this.busy,
      stopping: this.stopping,
      paused: this.paused,
      currentItemId: this.currentItemId,
      currentJobId: this.currentJobId,
      downloadingKey: this.downloadingKey,
      downloadStatus: this.downloadStatus,
    };
  }

  private changed(): void {
    this.snapshot = this.makeSnapshot();
    for (const listener of [...this.listeners]) listener();
  }

  get items(): QueueItem[] {
    return this.queue;
  }

  item(id: string): QueueItem | undefined {
    return this.queue.find((entry) => entry.id === id);
  }

  itemIdForJob(jobId: string): string | undefined {
    return this.jobToItem.get(jobId);
  }

  /** The job's queue item: the live one, else the copy kept when the job started. */
  itemForJob(jobId: string): QueueItem | undefined {
    const id = this.jobToItem.get(jobId);
    return (id && this.item(id)) || this.jobItemCopy.get(jobId);
  }

  highlightItemForJob(jobId: string): string | undefined {
    return this.highlightJobToItem.get(jobId);
  }

  /** Whether a job start is on its way to the host. */
  startInFlight(): boolean {
    return this.startsInFlight > 0;
  }

  /** Whether the job is a queue item's (clip job or highlight compilation). */
  knowsJob(jobId: string): boolean {
    return this.jobToItem.has(jobId) || this.highlightJobToItem.has(jobId);
  }

  /**
   * Sends a start command; the answered job id is handed to `started` (which maps it) before
   * the events held back meanwhile are let through.
   */
  private async sendStart(start: () => Promise<unknown>, started: (jobId: string) => void): Promise<string> {
    this.startsInFlight += 1;
    try {
      const jobId = String(await start());
      started(jobId);
      return jobId;
    } finally {
      this.startsInFlight -= 1;
      this.hooks.onStartSettled?.();
    }
  }

  isBusy(): boolean {
    return this.busy;
  }

  // ---- queue changes ----------------------------------------------------------------------

  private setQueue(next: QueueItem[]): void {
    this.queue = next;
    this.hooks.persist?.(next);
    this.checkAttention();
    this.changed();
  }

  /** Changes one item (fields set to undefined are removed). Unknown ids change nothing. */
  updateItem(id: string, patch: Patch): void {
    let found = false;
    const next = this.queue.map((entry) => {
      if (entry.id !== id) return entry;
      found = true;
      return applyPatch(entry, patch);
    });
    if (found) this.setQueue(next);
    for (const [jobId, copy] of this.jobItemCopy) {
      if (copy.id === id) this.jobItemCopy.set(jobId, applyPatch(copy, patch));
    }
  }

  /** Appends items (submission, re-render copy, multi-stream renders). */
  appendItems(items: QueueItem[]): void {
    if (items.length === 0) return;
    this.setQueue([...this.queue, ...items]);
  }

  setPrefetchEntry(itemId: string, entry: PrefetchEntry | null): void {
    const next = { ...this.prefetch };
    if (entry) next[itemId] = entry;
    else delete next[itemId];
    this.prefetch = next;
    this.changed();
  }

  /** A "prefetch_progress" line: updates the running entry of that resume key. */
  applyPrefetchProgress(resumeKey: string, patch: Partial<PrefetchEntry>): void {
    const entry = Object.values(this.prefetch).find((e) => e.state === "running" && e.resumeKey === resumeKey);
    if (!entry) return;
    this.setPrefetchEntry(entry.itemId, { ...entry, ...patch });
  }

  private setDownloadStatus(text: string): void {
    if (this.downloadStatus === text) return;
    this.downloadStatus = text;
    this.changed();
  }

  private setFlags(flags: Flags): void {
    if (flags.busy !== undefined) this.busy = flags.busy;
    if (flags.stopping !== undefined) this.stopping = flags.stopping;
    if (flags.paused !== undefined) this.paused = flags.paused;
    if (flags.currentItemId !== undefined) this.currentItemId = flags.currentItemId;
    if (flags.currentJobId !== undefined) this.currentJobId = flags.currentJobId;
    if (flags.downloadingKey !== undefined) this.downloadingKey = flags.downloadingKey;
    this.changed();
  }

  private notice(text: string): void {
    this.hooks.showNotice(text);
  }

  private checkAttention(): void {
    const count = this.queue.filter((entry) => entry.status === "needs_attention").length;
    const previous = this.previousAttentionCount;
    this.previousAttentionCount = count;
    if (previous === null || count === 0) return;
    const now = this.hooks.now();
    const grewLongAfter = count > previous && now - this.lastAttentionNotice >= ATTENTION_REPEAT_MS;
    if (previous !== 0 && !grewLongAfter) return;
    this.lastAttentionNotice = now;
    const text =
      count === 1
        ? "Verifikasi sesi YouTube untuk melanjutkan 1 video."
        : `Verifikasi sesi YouTube untuk melanjutkan ${count} video.`;
    this.notice(text);
    this.hooks.invoke("show_system_notification", { title: "Tarvoni memerlukan tindakan", message: text }).catch(() => {});
    try {
      if (this.hooks.attentionSound?.()) this.hooks.playChime?.();
    } catch {
      // the chime is a courtesy
    }
  }

  // ---- final events -----------------------------------------------------------------------

  /** Resolves with the job's final worker event, also when it came before this call. */
  waitForFinalEvent(jobId: string): Promise<WorkerEvent> {
    return this.mailbox.wait(jobId);
  }

  /** Hands a final event to its waiter (or keeps it). Answers false for a repeat. */
  deliverFinalEvent(jobId: string, event: WorkerEvent): boolean {
    return this.mailbox.deliver(jobId, event);
  }

  // ---- runner -----------------------------------------------------------------------------

  /** Starts the runner unless it runs or a stop is in flight; a running one picks new items up. */
  runQueue(): void {
    if (this.runnerActive || this.stopping) return;
    void this.runner();
  }

  private async runner(): Promise<void> {
    this.runnerActive = true;
    this.stopAll = false;
    this.setFlags({ busy: true });
    this.startPrefetchLoop();
    let failures = 0;
    try {
      while (!this.stopAll) {
        if (this.currentItemId !== null) this.setFlags({ currentItemId: null });
        await this.waitWhilePaused();
        if (this.stopAll) break;
        const next = this.queue.find((entry) => entry.status === "waiting");
        if (!next) break;
        this.setFlags({ currentItemId: next.id });
        if (next.source === "url") {
          this.notice(`Menunggu download ${next.label} selesai. Render akan mulai dari cache.`);
          const download = await this.waitForDownload(next.id);
          if (download.state === "cancelled") {
            this.updateItem(next.id, { status: "cancelled" });
            continue;
          }
          if (download.state === "needs_attention") {
            // The download parked the item; guard against a stale "waiting" all the same.
            if (this.item(next.id)?.status === "waiting") this.updateItem(next.id, { status: "needs_attention" });
            continue;
          }
          if (download.state === "failed") {
            failures += 1;
            this.updateItem(next.id, { status: "failed", error: download.error || "Download gagal." });
            continue;
          }
        }
        const fresh = this.item(next.id);
        if (!fresh || fresh.status !== "waiting") continue;
        const result = await this.runItem(fresh);
        if (result === "failed") failures += 1;
        if (result === "cancelled") break;
      }
    } catch (error) {
      this.hooks.showError(errorText(error));
    } finally {
      if (this.stopAll) {
        this.setQueue(this.queue.map((entry) => (entry.status === "waiting" ? { ...entry, status: "cancelled" } : entry)));
      }
      this.runnerActive = false;
      this.setFlags({ currentItemId: null, paused: false, currentJobId: null, busy: false });
      if (failures > 0) this.hooks.showError(`${failures} video gagal diproses. Gunakan tombol Ulangi yang Gagal.`);
    }
  }

  private async waitWhilePaused(): Promise<void> {
    while (this.paused && !this.stopAll) {
      this.notice("Antrean dijeda. Job berikutnya belum dimulai.");
      await this.hooks.sleep(POLL_MS);
    }
  }

  private async waitForDownload(itemId: string): Promise<DownloadResult> {
    for (;;) {
      if (this.stopAll || !this.item(itemId) || this.cancelledItems.has(itemId)) return { state: "cancelled" };
      const promise = this.prefetchPromises.get(itemId);
      if (promise) return promise;
      if (!this.prefetchLoopActive) this.startPrefetchLoop();
      await this.hooks.sleep(POLL_MS);
    }
  }

  private isCancelled(itemId: string): boolean {
    return this.cancelledItems.has(itemId);
  }

  private async startJob(item: QueueItem, options: Record<string, unknown>, started: (jobId: string) => void): Promise<string> {
    const folders = this.hooks.folders();
    for (;;) {
      if (this.stopAll || this.isCancelled(item.id)) throw "Job dibatalkan sebelum worker dimulai.";
      try {
        return await this.sendStart(
          () =>
            item.source === "local"
              ? this.hooks.invoke("start_local_job", { path: item.value, options, ...folders })
              : this.hooks.invoke("start_job", { url: item.value, options, ...folders }),
          started,
        );
      } catch (error) {
        const text = errorText(error);
        if (text.includes(CAPACITY_REFUSAL) && !this.stopAll) {
          this.notice("Menunggu slot proses: worker Multi-Stream atau render Party sedang berjalan.");
          await this.hooks.sleep(CAPACITY_WAIT_MS);
          continue;
        }
        throw text;
      }
    }
  }

  private cancelledOutcome(itemId: string): RunResult {
    this.updateItem(itemId, { status: "cancelled" });
    return this.stopAll ? "cancelled" : "done";
  }

  /** Runs one item through up to three render attempts. */
  async runItem(start: QueueItem): Promise<RunResult> {
    const id = start.id;
    for (let attempt = 0; attempt < ATTEMPT_LIMIT; attempt += 1) {
      await this.waitWhilePaused();
      if (this.stopAll) return "cancelled";
      if (this.isCancelled(id)) {
        // Leave no "waiting" item behind, or the runner would pick it up again at once.
        if (this.item(id)?.status === "waiting") this.updateItem(id, { status: "cancelled" });
        return "done";
      }
      const current = this.item(id);
      if (!current) return "done";
      this.updateItem(id, { status: "running", progress: 0, error: undefined, attempt });
      const item = this.item(id)!;
      const position = this.queue.findIndex((entry) => entry.id === id) + 1;
      const suffix = attempt === 0 ? "" : ` (percobaan ${attempt + 1} dari ${ATTEMPT_LIMIT})`;
      const options = jobOptionsForItem(item);
      this.hooks.onAttemptStart?.(item, [
        `Antrean ${position}/${this.queue.length}: ${item.label}${suffix}`,
        options.smart_framing
          ? "Smart framing aktif: wajah, teks, dokumen, objek, dan full frame."
          : "Smart framing nonaktif.",
        options.active_speaker_tracking
          ? "Active speaker aktif: crop mengikuti pembicara yang stabil."
          : "Active speaker nonaktif.",
      ]);
      this.notice(`Menyiapkan video ${position} dari ${this.queue.length}${suffix}`);

      let error = "";
      let jobId: string | null = null;
      try {
        jobId = await this.startJob(item, options, (started) => {
          this.jobToItem.set(started, id);
          this.jobItemCopy.set(started, this.item(id) ?? item);
        });
        this.setFlags({ currentJobId: jobId });
        if (this.stopAll || this.isCancelled(id)) {
          try {
            await this.hooks.invoke("cancel_job", { jobId });
          } catch (cancelError) {
            this.hooks.showError(`Worker belum berhasil dihentikan: ${errorText(cancelError)}`);
          }
        }
        const event = await this.waitForFinalEvent(jobId);
        this.jobToItem.delete(jobId);
        this.jobItemCopy.delete(jobId);
        const status: QueueStatus =
          event.type === "job_completed" ? "completed" : event.type === "job_failed" ? "failed" : "cancelled";
        const patch: Patch = { status, error: status === "failed" ? errorText(event.message) : undefined };
        if (status === "completed") patch.progress = 100;
        if (typeof event.output_dir === "string" && event.output_dir) patch.outputDir = event.output_dir;
        if (typeof event.metadata_path === "string" && event.metadata_path) patch.metadataPath = event.metadata_path;
        this.updateItem(id, patch);
        if (event.type === "job_cancelled") return this.stopAll ? "cancelled" : "done";
        if (event.type === "job_completed") {
          await this.afterCompleted(id, jobId);
          return "done";
        }
        error = errorText(event.message);
        if (this.stopAll || this.isCancelled(id)) return this.cancelledOutcome(id);
      } catch (thrown) {
        error = errorText(thrown);
        if (this.stopAll || this.isCancelled(id)) return this.cancelledOutcome(id);
      } finally {
        if (jobId !== null) {
          this.jobToItem.delete(jobId);
          this.jobItemCopy.delete(jobId);
          if (this.currentJobId === jobId) this.setFlags({ currentJobId: null });
        }
      }

      if (!isRetryableError(error) || attempt === ATTEMPT_LIMIT - 1) {
        this.updateItem(id, { status: "failed", error });
        return "failed";
      }
      const wait = backoffMs(attempt);
      this.updateItem(id, { status: "waiting", error });
      this.notice(`${item.label} gagal. Mencoba lagi otomatis dalam ${wait / 1000} detik.`);
      const until = this.hooks.now() + wait;
      while (this.hooks.now() < until) {
        if (this.stopAll) return "cancelled";
        await this.hooks.sleep(POLL_MS);
      }
      if (this.stopAll) return "cancelled";
    }
    return "failed";
  }

  private reportedSourcePaths = new Map<string, string>();

  /** The worker reported the job's source file ("source_ready"). */
  rememberSourcePath(jobId: string, path: string): void {
    this.reportedSourcePaths.set(jobId, path);
  }

  private async afterCompleted(itemId: string, jobId: string): Promise<void> {
    const item = this.item(itemId);
    if (!item || this.stopAll || this.isCancelled(itemId)) return;
    if (!item.options.highlight_reel_enabled || isMultistreamItem(item)) return;
    const sourcePath = this.reportedSourcePaths.get(jobId) ?? (item.source === "local" ? item.value : undefined);
    if (!sourcePath) {
      this.updateItem(itemId, { highlightStatus: "failed", highlightError: "Source asli tidak tersedia untuk Highlight." });
      return;
    }
    await this.runHighlight(itemId, sourcePath, null, undefined);
  }

  // ---- highlight compilation --------------------------------------------------------------

  private async runHighlight(itemId: string, sourcePath: string, selection: string | null, edit?: HighlightEdit) {
    this.updateItem(itemId, { highlightStatus: "running", highlightProgress: 0, highlightError: undefined });
    const item = this.item(itemId);
    if (!item) return;
    const o = item.options;
    const folders = this.hooks.folders();
    let jobId: string | null = null;
    for (let failures = 0; ; ) {
      if (this.stopAll || this.isCancelled(itemId)) {
        this.updateItem(itemId, { highlightStatus: "cancelled" });
        return;
      }
      try {
        jobId = await this.sendStart(
          () =>
            this.hooks.invoke("start_highlight_reel", {
            inputs: [sourcePath],
            shorts: o.highlight_shorts,
            music: null,
            selection: selection ?? null,
            renderOutputDir: folders.renderOutputDir || null,
            aspect: o.highlight_aspect,
            totalMinSeconds: o.highlight_total_min_seconds,
            totalMaxSeconds: o.highlight_total_max_seconds,
            clipMinSeconds: o.highlight_clip_min_seconds,
            clipMaxSeconds: o.highlight_clip_max_seconds,
            backgroundMusic: edit?.backgroundMusic ?? null,
            intro: edit?.intro ?? null,
          }),
          (started) => {
            this.highlightJobToItem.set(started, itemId);
            this.itemToHighlightJob.set(itemId, started);
          },
        );
        break;
      } catch (error) {
        const text = errorText(error);
        const transient = text.includes("already running") || text.includes(CAPACITY_REFUSAL);
        if (transient && failures < HIGHLIGHT_RETRY_DELAYS.length) {
          await this.hooks.sleep(HIGHLIGHT_RETRY_DELAYS[failures]);
          failures += 1;
          continue;
        }
        this.updateItem(itemId, { highlightStatus: "failed", highlightError: text });
        return;
      }
    }
    this.setFlags({ currentJobId: jobId });
    try {
      if (this.stopAll || this.isCancelled(itemId)) {
        try {
          await this.hooks.invoke("cancel_job", { jobId });
        } catch (error) {
          this.hooks.showError(`Highlight belum berhasil dihentikan: ${errorText(error)}`);
        }
      }
      const event = await this.waitForFinalEvent(jobId);
      if (event.type !== "job_completed") {
        const fallback = event.type === "job_cancelled" ? "Highlight dibatalkan." : "Highlight gagal.";
        this.updateItem(itemId, {
          highlightStatus: event.type === "job_cancelled" ? "cancelled" : "failed",
          highlightError: errorText(event.message) || fallback,
        });
      }
    } finally {
      this.itemToHighlightJob.delete(itemId);
      if (this.currentJobId === jobId) this.setFlags({ currentJobId: null });
    }
  }

  /** The highlight job's mapping goes once its final event was handled. */
  dropHighlightJob(jobId: string): void {
    this.highlightJobToItem.delete(jobId);
  }

  /** Runs the item's highlight compilation again ("Ulangi Highlight", the editor's re-run). */
  async startHighlightForItem(item: QueueItem, selection?: string | null, edit?: HighlightEdit): Promise<void> {
    const current = this.item(item.id) ?? item;
    const sourcePath = itemSourcePath(current);
    if (!sourcePath || this.busy) return;
    this.cancelledItems.delete(current.id);
    this.stopAll = false;
    this.setFlags({ currentItemId: current.id, busy: true });
    try {
      await this.runHighlight(current.id, sourcePath, selection ?? null, edit);
    } finally {
      this.setFlags({ currentItemId: null, busy: false });
    }
  }

  async cancelHighlight(item: QueueItem): Promise<void> {
    const jobId = this.itemToHighlightJob.get(item.id);
    if (!jobId) return;
    try {
      await this.hooks.invoke("cancel_job", { jobId });
    } catch (error) {
      this.hooks.showError(`Highlight gagal dibatalkan: ${errorText(error)}`);
    }
  }

  // ---- prefetch lane ----------------------------------------------------------------------

  private startPrefetchLoop(): void {
    if (this.prefetchLoopActive) return;
    this.prefetchLoopActive = true;
    void this.prefetchLoop();
  }

  private async prefetchLoop(): Promise<void> {
    let diskFailures = 0;
    let diskFailureItem: string | null = null;
    try {
      while (!this.stopAll) {
        if (this.paused) {
          await this.hooks.sleep(POLL_MS);
          continue;
        }
        const next = this.queue.find(
          (entry) => entry.status === "waiting" && entry.source === "url" && !this.prefetchPromises.has(entry.id),
        );
        if (!next) {
          if (!this.runnerActive) break;
          const attention = this.queue.filter((entry) => entry.status === "needs_attention").length;
          this.setDownloadStatus(attention > 0 ? `Menunggu verifikasi YouTube. ${attention} video.` : "");
          await this.hooks.sleep(POLL_MS);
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
          this.setDownloadStatus(`${DISK_CHECK_FAILED} ${free.reason.replace(/\.$/, "")}. Download berikutnya ditahan dan dicoba lagi.`);
          await this.hooks.sleep(DISK_CHECK_MS);
          continue;
        }
        diskFailures = 0;
        if (free.bytes - DISK_RESERVE_BYTES < DISK_NEXT_DOWNLOAD_BYTES) {
          this.setDownloadStatus(`Ruang disk hampir habis (${formatBytes(free.bytes)} tersisa); download berikutnya ditahan.`);
          await this.hooks.sleep(DISK_CHECK_MS);
          continue;
        }
        const fresh = this.item(next.id);
        if (!this.stopAll && !this.paused && fresh?.status === "waiting") {
          this.setDownloadStatus("");
          this.setFlags({ downloadingKey: fresh.resumeKey });
          try {
            await this.prefetchItem(fresh);
          } finally {
            this.setFlags({ downloadingKey: null });
          }
        }
      }
    } finally {
      this.prefetchLoopActive = false;
      this.setDownloadStatus("");
    }
  }

  /** The free bytes for downloads, or why they could not be read. */
  private async readDiskFree(): Promise<{ ok: true; bytes: number } | { ok: false; reason: string }> {
    try {
      const bytes = Number(await this.hooks.invoke("get_disk_free_bytes"));
      if (Number.isFinite(bytes)) return { ok: true, bytes };
      return { ok: false, reason: "jawaban tidak terbaca" };
    } catch (error) {
      return { ok: false, reason: errorText(error) || "jawaban tidak terbaca" };
    }
  }

  /** Ends an item's download before it started: the runner then fails the item with the text. */
  private failDownload(item: QueueItem, error: string): void {
    this.prefetchPromises.set(item.id, Promise.resolve({ state: "failed", error }));
    this.setPrefetchEntry(item.id, { ...this.freshEntry(item, 0), state: "failed", error });
    this.setDownloadStatus("");
  }

  /** Downloads one item's source (the same promise while one exists for the item). */
  prefetchItem(item: QueueItem): Promise<DownloadResult> {
    const existing = this.prefetchPromises.get(item.id);
    if (existing) return existing;
    const promise = this.download(item);
    this.prefetchPromises.set(item.id, promise);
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
      updatedAt: this.hooks.now(),
    };
  }

  private downloadCancelled(item: QueueItem): boolean {
    return this.stopAll || this.cancelledItems.has(item.id) || this.cancelledKeys.has(item.resumeKey);
  }

  private async download(item: QueueItem): Promise<DownloadResult> {
    const key = item.resumeKey;
    if (!this.stopAll && !this.cancelledItems.has(item.id)) this.cancelledKeys.delete(key);
    const options: Record<string, unknown> = { ...storedSettings(item.options) };
    if (item.outputGroup) options.output_group = item.outputGroup;
    if (item.outputName) options.output_name = item.outputName;
    for (let attempt = 0; attempt < ATTEMPT_LIMIT; attempt += 1) {
      if (this.downloadCancelled(item)) return { state: "cancelled" };
      this.setPrefetchEntry(item.id, this.freshEntry(item, attempt));
      try {
        await this.hooks.invoke("prefetch_source", { url: item.value, resumeKey: key, options });
        if (this.downloadCancelled(item)) {
          this.setPrefetchEntry(item.id, null);
          return { state: "cancelled" };
        }
        const entry = this.prefetch[item.id] ?? this.freshEntry(item, attempt);
        this.setPrefetchEntry(item.id, { ...entry, state: "done", progress: 100, speed: 0, eta: 0, updatedAt: this.hooks.now() });
        return { state: "done" };
      } catch (thrown) {
        if (this.stopAll || this.cancelledKeys.has(key)) {
          this.setPrefetchEntry(item.id, null);
          return { state: "cancelled" };
        }
        const text = errorText(thrown);
        const structured = parseStructuredError(text);
        const entry = this.prefetch[item.id] ?? this.freshEntry(item, attempt);
        if (structured && structured.action_required === true) {
          const reason: AttentionReason = structured.code === "youtube_session_expired" ? "youtube_session" : "youtube_login";
          const partialBytes = Number(structured.partial_bytes);
          const partial = Number.isFinite(partialBytes) && partialBytes > 0 ? partialBytes : 0;
          const earlier = this.item(item.id)?.attention?.firstDetectedAt;
          this.updateItem(item.id, {
            status: "needs_attention",
            error: structured.message,
            attention: {
              reason,
              message: structured.message,
              firstDetectedAt: earlier ?? this.hooks.now(),
              deferredOnce: true,
              partialBytes: partial,
            },
          });
          this.setPrefetchEntry(item.id, {
            ...entry,
            state: "needs_attention",
            error: structured.message,
            attentionReason: reason,
            partialBytes: partial,
            updatedAt: this.hooks.now(),
          });
          return { state: "needs_attention" };
        }
        const message = structured ? structured.message : text;
        const retryable = structured
          ? structured.code !== "permanent_unavailable" && structured.code !== "youtube_quality_unavailable"
          : isRetryableError(text);
        if (!retryable || attempt === ATTEMPT_LIMIT - 1) {
          this.setPrefetchEntry(item.id, { ...entry, state: "failed", error: message, updatedAt: this.hooks.now() });
          return { state: "failed", error: message };
        }
        const until = this.hooks.now() + backoffMs(attempt);
        while (this.hooks.now() < until && !this.downloadCancelled(item)) await this.hooks.sleep(POLL_MS);
      }
    }
    return { state: "failed", error: "Download gagal." };
  }

  // ---- user operations --------------------------------------------------------------------

  /** Stops the running job, or the running download when no job runs. */
  async stopActiveJob(): Promise<void> {
    const jobId = this.currentJobId;
    const current = this.currentItemId ? this.item(this.currentItemId) : undefined;
    const key = jobId ? null : current?.source === "url" ? current.resumeKey : this.downloadingKey;
    if ((!jobId && !key) || this.stopping) return;
    if (current) this.cancelledItems.add(current.id);
    this.setFlags({ stopping: true });
    this.hooks.showError(null);
    this.notice("Menghentikan job aktif dan seluruh proses turunannya...");
    try {
      if (jobId) {
        await this.hooks.invoke("cancel_job", { jobId });
      } else if (key) {
        this.cancelledKeys.add(key);
        await this.hooks.invoke("cancel_prefetch", { resumeKey: key });
        if (current) this.updateItem(current.id, { status: "cancelled" });
      }
    } catch (error) {
      if (current) this.cancelledItems.delete(current.id);
      this.hooks.showError(`Job gagal dihentikan: ${errorText(error)}`);
    } finally {
      this.setFlags({ stopping: false });
    }
  }

  /** Stops the running job and every download, and cancels every waiting item. */
  async stopAllJobs(): Promise<void> {
    if (this.stopping) return;
    this.stopAll = true;
    const keys = new Set<string>();
    for (const entry of this.queue) {
      if (entry.status === "waiting" && entry.source === "url") keys.add(entry.resumeKey);
    }
    if (this.downloadingKey) keys.add(this.downloadingKey);
    for (const key of keys) this.cancelledKeys.add(key);
    this.setQueue(this.queue.map((entry) => (entry.status === "waiting" ? { ...entry, status: "cancelled" } : entry)));
    this.setFlags({ stopping: true });
    this.hooks.showError(null);
    this.notice("Menghentikan semua job...");
    const calls: Promise<unknown>[] = [...keys].map((resumeKey) => this.hooks.invoke("cancel_prefetch", { resumeKey }));
    if (this.currentJobId) calls.push(this.hooks.invoke("cancel_job", { jobId: this.currentJobId }));
    const results = await Promise.allSettled(calls);
    const failures = results.flatMap((r) => (r.status === "rejected" ? [errorText(r.reason)] : []));
    if (failures.length > 0) {
      this.hooks.showError(`Semua job gagal dihentikan: ${failures.join("; ")}`);
    } else {
      await Promise.allSettled([...this.prefetchPromises.values()]);
      this.notice("Antrean dibatalkan. Hasil yang sudah selesai tetap tersimpan.");
    }
    this.setFlags({ stopping: false });
  }

  togglePause(): void {
    this.setFlags({ paused: !this.paused });
    this.notice(this.paused ? "Antrean akan dijeda setelah proses aktif selesai." : "Antrean dilanjutkan.");
  }

  private forget(item: QueueItem, dropEntry: boolean): void {
    this.prefetchPromises.delete(item.id);
    this.cancelledItems.delete(item.id);
    this.cancelledKeys.delete(item.resumeKey);
    if (dropEntry && this.prefetch[item.id]) this.setPrefetchEntry(item.id, null);
  }

  /** Puts failed (or also waiting and cancelled) items back and runs the queue. */
  resumeQueue(failedOnly: boolean): void {
    if (this.stopping) return;
    const statuses: QueueStatus[] = failedOnly ? ["failed"] : ["waiting", "failed", "cancelled"];
    const concerned = this.queue.filter((entry) => statuses.includes(entry.status));
    if (concerned.length === 0) return;
    for (const entry of concerned) this.forget(entry, false);
    const ids = new Set(concerned.map((entry) => entry.id));
    this.setQueue(
      this.queue.map((entry) => (ids.has(entry.id) ? applyPatch(entry, { status: "waiting", error: undefined }) : entry)),
    );
    this.runQueue();
  }

  retryQueueItem(id: string): void {
    const item = this.item(id);
    if (!item || item.status === "running" || item.status === "completed") return;
    this.forget(item, true);
    this.updateItem(id, { status: "waiting", error: undefined, progress: 0, attention: undefined });
    this.runQueue();
  }

  /** Whether the dedicated YouTube session can now download the first parked address. */
  async checkYoutubeSession(): Promise<boolean> {
    const first = this.queue.find((entry) => entry.status === "needs_attention" && entry.source === "url");
    if (!first) return false;
    try {
      const answer = (await this.hooks.invoke("probe_source_quality", {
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
    if (!this.queue.some((entry) => entry.status === "needs_attention")) return;
    this.notice("Memeriksa sesi YouTube...");
    if (!(await this.checkYoutubeSession())) {
      this.notice(
        verificationAvailable
          ? "Sesi YouTube belum terverifikasi. Buka Verifikasi YouTube dan selesaikan login lebih dulu."
          : "Sesi YouTube belum terverifikasi. Verifikasi YouTube belum tersedia di versi ini.",
      );
      return;
    }
    const parked = this.queue.filter((entry) => entry.status === "needs_attention");
    for (const entry of parked) {
      this.prefetchPromises.delete(entry.id);
      this.cancelledKeys.delete(entry.resumeKey);
      if (this.prefetch[entry.id]) this.setPrefetchEntry(entry.id, null);
    }
    const ids = new Set(parked.map((entry) => entry.id));
    this.setQueue(
      this.queue.map((entry) =>
        ids.has(entry.id) ? applyPatch(entry, { status: "waiting", error: undefined, progress: 0, attention: undefined }) : entry,
      ),
    );
    this.notice(`${parked.length} video dikembalikan ke antrean download.`);
    this.runQueue();
  }

  /** The item whose download the panel shows (the first running download of a waiting item). */
  shownDownloadItemId(): string | null {
    if (this.currentJobId) return null;
    for (const entry of Object.values(this.prefetch)) {
      if (entry.state === "running" && this.item(entry.itemId)?.status === "waiting") return entry.itemId;
    }
    return null;
  }

  removeQueueItem(item: QueueItem): void {
    const current = this.item(item.id);
    if (!current || current.status === "running" || this.shownDownloadItemId() === current.id) return;
    this.cancelledKeys.add(current.resumeKey);
    this.hooks.invoke("cancel_prefetch", { resumeKey: current.resumeKey }).catch(() => {});
    this.prefetchPromises.delete(current.id);
    if (this.prefetch[current.id]) this.setPrefetchEntry(current.id, null);
    this.setQueue(this.queue.filter((entry) => entry.id !== current.id));
  }

  /** Swaps a waiting item with the next waiting item in that direction, over multi-stream items. */
  moveQueueItem(id: string, direction: -1 | 1): void {
    const from = this.queue.findIndex((entry) => entry.id === id);
    if (from < 0 || this.queue[from].status !== "waiting") return;
    let to = from + direction;
    while (to >= 0 && to < this.queue.length && isMultistreamItem(this.queue[to])) to += direction;
    if (to < 0 || to >= this.queue.length || this.queue[to].status !== "waiting") return;
    const next = [...this.queue];
    [next[from], next[to]] = [next[to], next[from]];
    this.setQueue(next);
  }

  clearCompletedItems(): void {
    this.setQueue(
      this.queue.filter(
        (entry) =>
          entry.status !== "completed" ||
          isMultistreamItem(entry) ||
          entry.highlightStatus === "running" ||
          entry.id === this.currentItemId,
      ),
    );
  }
}
