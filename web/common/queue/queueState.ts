// The queue's shared state: the items, the download entries, the run flags and the job mappings,
// with the one way to change each so that every change is stored, checked for items that need
// the user and shown. The runner, the prefetch lane, the highlight runner and the user
// operations all work on this one object.
import { FinalEventMailbox } from "./finalEventMailbox";
import { randomUuid } from "../uuid";
import type { PrefetchEntry, QueueItem } from "./types";
import {
  ATTENTION_REPEAT_MS,
  applyPatch,
  type DownloadResult,
  type EngineHooks,
  type EngineSnapshot,
  type Flags,
  type Patch,
  type ResolvedHooks,
} from "./queueTypes";

export class QueueState {
  readonly mailbox = new FinalEventMailbox();
  readonly hooks: ResolvedHooks;
  queue: QueueItem[];
  prefetch: Record<string, PrefetchEntry> = {};
  readonly prefetchPromises = new Map<string, Promise<DownloadResult>>();
  readonly cancelledItems = new Set<string>();
  readonly cancelledKeys = new Set<string>();
  runnerActive = false;
  prefetchLoopActive = false;
  stopAll = false;
  paused = false;
  busy = false;
  stopping = false;
  currentItemId: string | null = null;
  downloadingKey: string | null = null;
  currentJobId: string | null = null;
  downloadStatus = "";
  readonly jobToItem = new Map<string, string>();
  readonly jobItemCopy = new Map<string, QueueItem>();
  readonly highlightJobToItem = new Map<string, string>();
  readonly itemToHighlightJob = new Map<string, string>();
  /** Source files the worker reported per job ("source_ready"). */
  readonly reportedSourcePaths = new Map<string, string>();
  /** Start commands on their way (their job's events may arrive before the answer). */
  startsInFlight = 0;
  private previousAttentionCount: number | null = null;
  private lastAttentionNotice = -Infinity;
  private snapshot: EngineSnapshot;
  private readonly listeners = new Set<() => void>();

  constructor(hooks: EngineHooks, initialQueue: QueueItem[]) {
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

  item(id: string): QueueItem | undefined {
    return this.queue.find((entry) => entry.id === id);
  }

  isCancelled(itemId: string): boolean {
    return this.cancelledItems.has(itemId);
  }

  /**
   * Sends a start command; the answered job id is handed to `started` (which maps it) before
   * the events held back meanwhile are let through.
   */
  async sendStart(start: () => Promise<unknown>, started: (jobId: string) => void): Promise<string> {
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

  // ---- changes ----------------------------------------------------------------------------

  setQueue(next: QueueItem[]): void {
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

  setPrefetchEntry(itemId: string, entry: PrefetchEntry | null): void {
    const next = { ...this.prefetch };
    if (entry) next[itemId] = entry;
    else delete next[itemId];
    this.prefetch = next;
    this.changed();
  }

  setDownloadStatus(text: string): void {
    if (this.downloadStatus === text) return;
    this.downloadStatus = text;
    this.changed();
  }

  setFlags(flags: Flags): void {
    if (flags.busy !== undefined) this.busy = flags.busy;
    if (flags.stopping !== undefined) this.stopping = flags.stopping;
    if (flags.paused !== undefined) this.paused = flags.paused;
    if (flags.currentItemId !== undefined) this.currentItemId = flags.currentItemId;
    if (flags.currentJobId !== undefined) this.currentJobId = flags.currentJobId;
    if (flags.downloadingKey !== undefined) this.downloadingKey = flags.downloadingKey;
    this.changed();
  }

  notice(text: string): void {
    this.hooks.showNotice(text);
  }

  /** Tells the user (notice, system notification, chime) when items start to need them. */
  private checkAttention(): void {
    const count = this.queue.filter((entry) => entry.status === "needs_attention").length;
    const previous = this.previousAttentionCount;
    this.previousAttentionCount = count;
    if (previous === null || count === 0) return;
    const now = this.hooks.now();
    const grewLongAfter = count > previous && now - this.lastAttentionNotice >= ATTENTION_REPEAT_MS;
    if (previous !== 0 && !grewLongAfter) return;
    this.lastAttentionNotice = now;
    const text = count === 1 ? "1 video menunggu tindakan Anda sebelum diunduh." : `${count} video menunggu tindakan Anda sebelum diunduh.`;
    this.notice(text);
    this.hooks.invoke("show_system_notification", { title: "Tarvoni memerlukan tindakan", message: text }).catch(() => {});
    try {
      if (this.hooks.attentionSound?.()) this.hooks.playChime?.();
    } catch {
      // the chime is a courtesy
    }
  }
}
