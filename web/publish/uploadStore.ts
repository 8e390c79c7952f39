// The main window's upload queue: the items with their schedule, the consent, the run state of
// each platform column, the connections, and the runner that publishes one item at a time. It
// lives for the window's life (uploads continue while another page shows); components read it
// through `useUploadSnapshot`.
import { errorText } from "../common/format";
import type { PublishCandidate } from "../common/publishCandidate";
import { isPlainObject } from "../common/storage";
import { isolatedName } from "../common/textParts";
import { invoke } from "../host";
import { connectionBlocker, type ConnectionState } from "./connections";
import { publishUploadItem, type ItemPatch, type PublishContext } from "./publishItem";
import { itemBlocker, nextReadyItem } from "./readiness";
import { gapOf, normaliseGapHours, respreadAll, respreadSchedule, scheduleNewItem, timeField } from "./schedule";
import { withNewUploadItems } from "./newUploadItems";
import { UploadBackgroundChecks } from "./uploadBackground";
import { UploadWrites } from "./uploadWrites";
import {
  idleEmptyColumns,
  merged,
  restoredUploadSnapshot,
  sameItems,
  youTubeAnchor,
  type ScheduleMode,
  type UploadBindings,
  type UploadSnapshot,
} from "./uploadState";
import {
  PLATFORM_LABELS,
  type Platform,
  type PresetId,
  type PublishTarget,
  type ScheduleConfig,
  type TikTokCreatorInfo,
  type UploadQueueItem,
  type YouTubeScheduleRead,
} from "./types";

export const RUNNER_INTERVAL_MS = 5000;
export const CONSENT_REQUIRED = "Centang pernyataan hak konten di panel atas sebelum mengunggah.";
const WAIT_FOR_RUNNING = "Tunggu unggahan yang sedang berjalan selesai, lalu coba lagi.";

export class UploadStore {
  private state: UploadSnapshot;
  private readonly listeners = new Set<() => void>();
  private bindings: UploadBindings = { showNotice: () => {}, showError: () => {}, openPage: () => {}, askConfirmation: () => {} };
  private readonly writes = new UploadWrites(() => this.state);
  private runnerTimer: number | null = null;
  private runQueued = false;
  private readonly background = new UploadBackgroundChecks(this);
  private started = false;

  constructor(readonly now: () => number = () => Date.now()) {
    this.state = restoredUploadSnapshot(this.now());
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getSnapshot = (): UploadSnapshot => this.state;

  get snapshot(): UploadSnapshot {
    return this.state;
  }

  bind(bindings: UploadBindings): void {
    this.bindings = bindings;
  }

  get ui(): UploadBindings {
    return this.bindings;
  }

  /** Starts the runner (once): every 5 s while an item waits, and at once on every change. */
  start(): void {
    if (this.started) return;
    this.started = true;
    this.afterChange(true);
  }

  // The 5-second look runs only while an item waits (for its schedule, a column or a connection):
  // with nothing waiting, every change that could make one ready runs the runner itself, so an
  // idle window sets no timer.
  private syncRunnerTimer(): void {
    const wanted = this.started && this.state.items.some((item) => item.status === "waiting");
    if (wanted && this.runnerTimer === null) {
      this.runnerTimer = window.setInterval(() => this.runOnce(), RUNNER_INTERVAL_MS);
    } else if (!wanted && this.runnerTimer !== null) {
      window.clearInterval(this.runnerTimer);
      this.runnerTimer = null;
    }
  }

  stop(): void {
    if (this.runnerTimer !== null) window.clearInterval(this.runnerTimer);
    this.writes.cancel();
    this.runnerTimer = null;
    this.background.stop();
    this.started = false;
  }

  // --- state changes -----------------------------------------------------------------------

  set(fields: Partial<UploadSnapshot>): void {
    const before = this.state;
    // A pass that changed no item is no change (and writes nothing).
    if (fields.items && sameItems(fields.items, before.items)) fields = { ...fields, items: before.items };
    this.state = { ...this.state, ...fields };
    this.writes.storeChanges(before, fields, this.state);
    const queueChanged = fields.items !== undefined && fields.items !== before.items;
    if (queueChanged) {
      this.state = { ...this.state, runStates: idleEmptyColumns(this.state.items, this.state.runStates) };
    }
    for (const listener of [...this.listeners]) listener();
    const relevant = queueChanged || fields.consent !== undefined || fields.runStates !== undefined || fields.connections !== undefined;
    if (relevant) this.afterChange(queueChanged);
  }

  setItems(update: (items: readonly UploadQueueItem[]) => readonly UploadQueueItem[]): void {
    const next = update(this.state.items);
    if (!sameItems(next, this.state.items)) this.set({ items: next as UploadQueueItem[] });
  }

  setConnections(update: (connections: ConnectionState) => ConnectionState): void {
    this.set({ connections: update(this.state.connections) });
  }

  item(id: string): UploadQueueItem | undefined {
    return this.state.items.find((item) => item.id === id);
  }

  updateUploadItem(id: string, patch: ItemPatch): void {
    this.setItems((items) =>
      items.map((item) => (item.id === id ? merged(item, typeof patch === "function" ? patch(item) : patch) : item)),
    );
  }

  /** Removes one item; uploading and processing items stay. */
  removeUploadItem(id: string): boolean {
    const item = this.item(id);
    if (!item || item.status === "uploading" || item.status === "processing") return false;
    this.setItems((items) => items.filter((entry) => entry.id !== id));
    return true;
  }

  /** Writes every pending value now (the page is going away). */
  flush(): void {
    this.writes.flush();
  }

  private afterChange(queueChanged: boolean): void {
    if (!this.started) return;
    if (queueChanged) {
      this.syncRunnerTimer();
      this.background.checkShorts();
      this.syncTikTokPolling();
    }
    if (this.runQueued) return;
    this.runQueued = true;
    queueMicrotask(() => {
      this.runQueued = false;
      this.runOnce();
    });
  }

  // --- the runner --------------------------------------------------------------------------

  publishContext(): PublishContext {
    return {
      item: (id) => this.item(id),
      update: (id, patch) => this.updateUploadItem(id, patch),
      consent: () => this.state.consent,
      connections: () => this.state.connections,
      refreshYouTube: () => this.onYouTubeFailure?.(),
    };
  }

  /** Set by the connection actions: reads the YouTube connection again. */
  onYouTubeFailure: (() => void) | null = null;

  runOnce(): void {
    if (this.state.busy) return;
    const next = nextReadyItem(this.state.items, this.state.consent, this.now(), this.state.runStates, this.state.connections);
    if (!next) return;
    this.set({ busy: true });
    void publishUploadItem(this.publishContext(), next).finally(() => this.set({ busy: false }));
  }

  startColumn(platform: Platform): void {
    this.set({ runStates: { ...this.state.runStates, [platform]: "running" } });
  }

  pauseColumn(platform: Platform): void {
    this.set({ runStates: { ...this.state.runStates, [platform]: "paused" } });
    this.bindings.showNotice(`Antrean ${PLATFORM_LABELS[platform]} dihentikan.`);
    if (platform === "youtube" && this.state.items.some((item) => item.platform === "youtube" && item.status === "uploading")) {
      invoke("youtube_cancel").catch(() => {});
    }
  }

  /** Publishes items at once, outside their schedule, one after another. */
  async uploadNow(ids: readonly string[]): Promise<void> {
    if (this.state.busy || this.state.publishNowId) {
      this.bindings.showNotice(WAIT_FOR_RUNNING);
      return;
    }
    if (!this.state.consent) {
      this.bindings.showNotice(CONSENT_REQUIRED);
      return;
    }
    for (const id of ids) {
      if (this.state.busy) return;
      const item = this.item(id);
      if (!item) continue;
      if (item.status !== "waiting") {
        if (ids.length === 1) this.bindings.showNotice("Klip ini sedang berjalan atau sudah selesai.");
        continue;
      }
      const blocker = itemBlocker(item, this.now(), true);
      if (blocker) {
        if (ids.length === 1) this.bindings.showNotice(blocker);
        continue;
      }
      this.updateUploadItem(id, item.platform === "youtube" ? { publishAt: undefined } : { sendAt: undefined, missed: false });
      this.set({ busy: true, publishNowId: id });
      try {
        await publishUploadItem(this.publishContext(), this.item(id) ?? item);
      } finally {
        this.set({ busy: false, publishNowId: null });
      }
    }
  }

  /** Stops a running YouTube upload; it ends through the upload command's error. */
  stopYouTubeUpload(id: string): void {
    const item = this.item(id);
    if (!item || item.platform !== "youtube" || item.status !== "uploading") return;
    invoke("youtube_cancel").catch((failure) => this.bindings.showError(errorText(failure)));
    this.updateUploadItem(id, { message: "Menghentikan unggahan..." });
  }

  // --- the schedule ------------------------------------------------------------------------

  applySchedulePreset(presetId: PresetId): void {
    const schedule = { presetId, custom: { ...this.state.schedule.custom } };
    const { anchor, account } = youTubeAnchor(this.state);
    this.set({ schedule, items: respreadAll(this.state.items, schedule, this.now(), anchor, account) });
  }

  setCustomGap(platform: Platform, hours: number): void {
    const schedule: ScheduleConfig = {
      presetId: "custom",
      custom: { ...this.state.schedule.custom, [platform]: normaliseGapHours(hours) },
    };
    const gap = gapOf(schedule, platform);
    const { anchor, account } = platform === "youtube" ? youTubeAnchor(this.state) : {};
    this.set({ schedule, items: respreadSchedule(this.state.items, platform, gap, this.now(), anchor, account) });
  }

  setYouTubeScheduleMode(mode: ScheduleMode): void {
    this.set({ scheduleMode: mode });
    const gap = gapOf(this.state.schedule, "youtube");
    const { anchor, account } = youTubeAnchor(this.state);
    this.set({ items: respreadSchedule(this.state.items, "youtube", gap, this.now(), mode === "studio" ? anchor : undefined, account) });
  }

  /** A fresh schedule read of a channel re-spreads that channel's items in mode "studio". */
  scheduleReadArrived(channelId: string, read: YouTubeScheduleRead): void {
    this.set({ scheduleRead: { channelId, read }, scheduleReading: false, scheduleError: null });
    if (this.state.scheduleMode !== "studio") return;
    const gap = gapOf(this.state.schedule, "youtube");
    this.set({
      items: respreadSchedule(this.state.items, "youtube", gap, this.now(), read.latest_publish_at ?? null, channelId, channelId),
    });
  }

  sendNow(id: string): void {
    this.updateUploadItem(id, { sendAt: undefined, missed: false });
  }

  rescheduleItem(id: string): void {
    const item = this.item(id);
    if (!item) return;
    const others = this.state.items.filter((entry) => entry.id !== id);
    const time = scheduleNewItem(others, item.platform, gapOf(this.state.schedule, item.platform), this.now(), undefined, item.accountId);
    this.updateUploadItem(id, { [timeField(item.platform)]: time, missed: false });
  }

  // --- adding items ------------------------------------------------------------------------

  /**
   * Creates one item per candidate for one target. Answers the number of items made (0 when the
   * target is not ready or every candidate was already queued for it).
   */
  addToUploadQueue(
    candidates: readonly PublishCandidate[],
    target: PublishTarget,
    scheduleRead: YouTubeScheduleRead | null,
    creatorInfo: TikTokCreatorInfo | null,
  ): number {
    const blocker = connectionBlocker(this.state.connections, target.platform, target.accountId);
    if (blocker) {
      this.bindings.showError(blocker);
      this.bindings.openPage(this.state.connections.signedIn ? "upload" : "account");
      return 0;
    }
    const { queue, added } = withNewUploadItems(this.state.items, candidates, target, {
      now: this.now(),
      gap: gapOf(this.state.schedule, target.platform),
      anchor: this.state.scheduleMode === "studio" ? (scheduleRead?.latest_publish_at ?? null) : null,
      creatorInfo,
    });
    if (added === 0) {
      this.bindings.showError("Klip itu sudah ada di antrean unggah.");
      return 0;
    }
    this.set({ items: queue });
    this.bindings.showNotice(
      `${added} klip masuk antrean ${isolatedName(PLATFORM_LABELS[target.platform])} · ${isolatedName(target.label)}. Periksa detail tiap klip sebelum memulai antrean.`,
    );
    return added;
  }

  // --- background work ---------------------------------------------------------------------

  /** Polls TikTok items still processing, at once and every 15 s, while signed in. */
  syncTikTokPolling(): void {
    this.background.syncTikTokPolling();
  }

  /** Host progress events: applied only to an item that is uploading. */
  progressEvent(payload: unknown): void {
    if (!isPlainObject(payload) || typeof payload.item_id !== "string") return;
    const item = this.item(payload.item_id);
    if (!item || item.status !== "uploading") return;
    const progress = Math.min(100, Math.max(0, Number(payload.progress) || 0));
    const message = typeof payload.message === "string" && payload.message ? { message: payload.message } : {};
    this.updateUploadItem(item.id, { progress, ...message });
  }

  /** The publish id of a TikTok publish, stored whatever the item's status. */
  publishSessionEvent(payload: unknown): void {
    if (!isPlainObject(payload) || typeof payload.item_id !== "string") return;
    if (!this.item(payload.item_id)) return;
    this.updateUploadItem(payload.item_id, {
      ...(typeof payload.publish_id === "string" ? { tiktokPublishId: payload.publish_id } : {}),
      ...(typeof payload.job_id === "string" ? { tiktokJobId: payload.job_id } : {}),
    });
  }
}

let store: UploadStore | null = null;

/** The window's upload store (created with the stored queue on first use). */
export function uploadStore(): UploadStore {
  store ??= new UploadStore();
  return store;
}

/** Forgets the store (tests). */
export function resetUploadStore(): void {
  store?.stop();
  store = null;
}
