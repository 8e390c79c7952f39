// The main window's upload queue: the items with their schedule, the consent, the run state of
// each platform column, the connections, and the runner that publishes one item at a time. It
// lives for the window's life (uploads continue while another page shows); components read it
// through `useUploadSnapshot`.
import type { ConfirmRequest } from "../common/ConfirmDialog";
import { errorText } from "../common/format";
import { LIST_WRITE_DELAY, STORAGE_KEYS, WRITE_DELAY, isPlainObject, readStored, storeNow } from "../common/storage";
import { invoke } from "../host";
import { connectionBlocker, type ConnectionState } from "./connections";
import { applyTikTokStatus, creatorFields, friendlyPublishError, publishUploadItem, type ItemPatch, type PublishContext } from "./publishItem";
import { itemBlocker, nextReadyItem, type RunState } from "./readiness";
import { loadUploadQueue } from "./restore";
import { gapOf, loadScheduleConfig, normaliseGapHours, respreadAll, respreadSchedule, scheduleNewItem, timeField } from "./schedule";
import { makeUploadTexts } from "./socialText";
import {
  PLATFORMS,
  PLATFORM_LABELS,
  isPlatform,
  type Platform,
  type PresetId,
  type PublishCandidate,
  type PublishTarget,
  type ScheduleConfig,
  type TikTokCreatorInfo,
  type UploadQueueItem,
  type YouTubeScheduleRead,
} from "./types";

export const RUNNER_INTERVAL_MS = 5000;
export const TIKTOK_POLL_MS = 15000;
export const CONSENT_REQUIRED = "Centang pernyataan hak konten di panel atas sebelum mengunggah.";
const WAIT_FOR_RUNNING = "Tunggu unggahan yang sedang berjalan selesai, lalu coba lagi.";

export type ScheduleMode = "studio" | "new";

export interface UploadBindings {
  showNotice(text: string): void;
  showError(text: string | null): void;
  openPage(page: "upload" | "account"): void;
  askConfirmation(request: ConfirmRequest): void;
}

export interface ScheduleReadState {
  channelId: string;
  read: YouTubeScheduleRead;
}

export interface UploadSnapshot {
  items: readonly UploadQueueItem[];
  consent: boolean;
  runStates: Readonly<Record<Platform, RunState>>;
  schedule: ScheduleConfig;
  scheduleMode: ScheduleMode;
  activePlatform: Platform;
  connections: ConnectionState;
  youtubeError: string | null;
  scheduleRead: ScheduleReadState | null;
  scheduleReading: boolean;
  scheduleError: string | null;
  busy: boolean;
  publishNowId: string | null;
  cardBusy: Readonly<Partial<Record<Platform, boolean>>>;
  awaiting: Readonly<Partial<Record<Platform, boolean>>>;
  interruptedAtLoad: number;
}

const IDLE: Record<Platform, RunState> = { youtube: "idle", tiktok: "idle", instagram: "idle", facebook: "idle", x: "idle" };

function readActiveAccounts(): Partial<Record<Platform, string>> {
  const stored = readStored<Record<string, unknown>>(STORAGE_KEYS.activeUploadAccounts, {});
  const result: Partial<Record<Platform, string>> = {};
  for (const platform of PLATFORMS) if (typeof stored[platform] === "string" && stored[platform]) result[platform] = stored[platform] as string;
  return result;
}

/** Merges fields into an item; a field given as undefined is removed. */
function merged(item: UploadQueueItem, fields: Partial<UploadQueueItem>): UploadQueueItem {
  const next = { ...item, ...fields } as Record<string, unknown>;
  for (const [key, value] of Object.entries(fields)) if (value === undefined) delete next[key];
  return next as unknown as UploadQueueItem;
}

export class UploadStore {
  private state: UploadSnapshot;
  private readonly listeners = new Set<() => void>();
  private bindings: UploadBindings = { showNotice: () => {}, showError: () => {}, openPage: () => {}, askConfirmation: () => {} };
  private readonly writes = new Map<string, number>();
  private runnerTimer: number | null = null;
  private runQueued = false;
  private checking = new Set<string>();
  private pollKey = "";
  private pollTimer: number | null = null;
  private started = false;

  constructor(readonly now: () => number = () => Date.now()) {
    const restored = loadUploadQueue(this.now());
    const mode = readStored<string>(STORAGE_KEYS.youtubeScheduleMode, "studio");
    const platform = readStored<string>(STORAGE_KEYS.activeUploadPlatform, "youtube");
    this.state = {
      items: restored.items,
      consent: readStored<boolean>(STORAGE_KEYS.uploadConsent, false),
      runStates: IDLE,
      schedule: loadScheduleConfig(),
      scheduleMode: mode === "new" ? "new" : "studio",
      activePlatform: isPlatform(platform) ? platform : "youtube",
      connections: { signedIn: false, youtube: null, tiktok: null, social: {}, active: readActiveAccounts() },
      youtubeError: null,
      scheduleRead: null,
      scheduleReading: false,
      scheduleError: null,
      busy: false,
      publishNowId: null,
      cardBusy: {},
      awaiting: {},
      interruptedAtLoad: restored.interrupted,
    };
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

  /** Starts the 5-second runner (once). */
  start(): void {
    if (this.started) return;
    this.started = true;
    this.runnerTimer = window.setInterval(() => this.runOnce(), RUNNER_INTERVAL_MS);
    this.afterChange(true);
  }

  stop(): void {
    if (this.runnerTimer !== null) window.clearInterval(this.runnerTimer);
    if (this.pollTimer !== null) window.clearInterval(this.pollTimer);
    for (const timer of this.writes.values()) window.clearTimeout(timer);
    this.writes.clear();
    this.runnerTimer = null;
    this.pollTimer = null;
    this.pollKey = "";
    this.started = false;
  }

  // --- state changes -----------------------------------------------------------------------

  set(fields: Partial<UploadSnapshot>): void {
    const before = this.state;
    // A pass that changed no item is no change (and writes nothing).
    if (fields.items && sameItems(fields.items, before.items)) fields = { ...fields, items: before.items };
    this.state = { ...this.state, ...fields };
    if (fields.consent !== undefined && fields.consent !== before.consent) this.persist(STORAGE_KEYS.uploadConsent, this.state.consent, WRITE_DELAY);
    if (fields.schedule && fields.schedule !== before.schedule) this.persist(STORAGE_KEYS.scheduleConfig, this.state.schedule, WRITE_DELAY);
    if (fields.scheduleMode && fields.scheduleMode !== before.scheduleMode) this.persist(STORAGE_KEYS.youtubeScheduleMode, this.state.scheduleMode, WRITE_DELAY);
    if (fields.activePlatform && fields.activePlatform !== before.activePlatform) this.persist(STORAGE_KEYS.activeUploadPlatform, this.state.activePlatform, WRITE_DELAY);
    if (fields.connections && fields.connections.active !== before.connections.active) {
      this.persist(STORAGE_KEYS.activeUploadAccounts, this.state.connections.active, WRITE_DELAY);
    }
    const queueChanged = fields.items !== undefined && fields.items !== before.items;
    if (queueChanged) {
      this.persist(STORAGE_KEYS.uploadQueue, this.state.items, LIST_WRITE_DELAY);
      this.state = { ...this.state, runStates: this.idleEmptyColumns(this.state.items, this.state.runStates) };
    }
    for (const listener of [...this.listeners]) listener();
    const relevant =
      queueChanged || fields.consent !== undefined || fields.runStates !== undefined || fields.connections !== undefined;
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
    this.setItems((items) => items.map((item) => (item.id === id ? merged(item, typeof patch === "function" ? patch(item) : patch) : item)));
  }

  /** Removes one item; uploading and processing items stay. */
  removeUploadItem(id: string): boolean {
    const item = this.item(id);
    if (!item || item.status === "uploading" || item.status === "processing") return false;
    this.setItems((items) => items.filter((entry) => entry.id !== id));
    return true;
  }

  private persist(key: string, value: unknown, delay: number): void {
    const pending = this.writes.get(key);
    if (pending !== undefined) window.clearTimeout(pending);
    this.writes.set(
      key,
      window.setTimeout(() => {
        this.writes.delete(key);
        storeNow(key, value);
      }, delay),
    );
  }

  /** Writes every pending value now (the page is going away). */
  flush(): void {
    for (const [key, timer] of this.writes) {
      window.clearTimeout(timer);
      const value =
        key === STORAGE_KEYS.uploadQueue ? this.state.items
        : key === STORAGE_KEYS.uploadConsent ? this.state.consent
        : key === STORAGE_KEYS.scheduleConfig ? this.state.schedule
        : key === STORAGE_KEYS.youtubeScheduleMode ? this.state.scheduleMode
        : key === STORAGE_KEYS.activeUploadPlatform ? this.state.activePlatform
        : this.state.connections.active;
      storeNow(key, value);
    }
    this.writes.clear();
  }

  private idleEmptyColumns(items: readonly UploadQueueItem[], runStates: Record<Platform, RunState>): Record<Platform, RunState> {
    let changed = false;
    const next = { ...runStates };
    for (const platform of PLATFORMS) {
      if (next[platform] === "idle") continue;
      const open = items.some((item) => item.platform === platform && (item.status === "waiting" || item.status === "uploading" || item.status === "processing"));
      if (!open) {
        next[platform] = "idle";
        changed = true;
      }
    }
    return changed ? next : runStates;
  }

  private afterChange(queueChanged: boolean): void {
    if (!this.started) return;
    if (queueChanged) {
      this.checkShorts();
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

  private publishContext(): PublishContext {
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

  /** The YouTube anchor: the active channel's latest scheduled time, only in mode "studio". */
  private youTubeAnchor(): { anchor?: string | null; account?: string } {
    const read = this.state.scheduleRead;
    if (this.state.scheduleMode !== "studio" || !read) return {};
    const active = this.state.connections.active.youtube || this.state.connections.youtube?.channel_id || "";
    if (read.channelId !== active) return {};
    return { anchor: read.read.latest_publish_at ?? null, account: read.channelId };
  }

  applySchedulePreset(presetId: PresetId): void {
    const schedule = { presetId, custom: { ...this.state.schedule.custom } };
    const { anchor, account } = this.youTubeAnchor();
    this.set({ schedule, items: respreadAll(this.state.items, schedule, this.now(), anchor, account) });
  }

  setCustomGap(platform: Platform, hours: number): void {
    const schedule: ScheduleConfig = { presetId: "custom", custom: { ...this.state.schedule.custom, [platform]: normaliseGapHours(hours) } };
    const gap = gapOf(schedule, platform);
    const { anchor, account } = platform === "youtube" ? this.youTubeAnchor() : {};
    this.set({ schedule, items: respreadSchedule(this.state.items, platform, gap, this.now(), anchor, account) });
  }

  setYouTubeScheduleMode(mode: ScheduleMode): void {
    this.set({ scheduleMode: mode });
    const gap = gapOf(this.state.schedule, "youtube");
    const { anchor, account } = this.youTubeAnchor();
    this.set({ items: respreadSchedule(this.state.items, "youtube", gap, this.now(), mode === "studio" ? anchor : undefined, account) });
  }

  /** A fresh schedule read of a channel re-spreads that channel's items in mode "studio". */
  scheduleReadArrived(channelId: string, read: YouTubeScheduleRead): void {
    this.set({ scheduleRead: { channelId, read }, scheduleReading: false, scheduleError: null });
    if (this.state.scheduleMode !== "studio") return;
    const gap = gapOf(this.state.schedule, "youtube");
    this.set({ items: respreadSchedule(this.state.items, "youtube", gap, this.now(), read.latest_publish_at ?? null, channelId, channelId) });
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
    const now = this.now();
    const queue = [...this.state.items];
    const used = new Set<string>();
    for (const item of queue) {
      used.add(item.title);
      used.add(item.description);
    }
    const gap = gapOf(this.state.schedule, target.platform);
    let added = 0;
    for (const candidate of candidates) {
      const duplicate = queue.some(
        (item) => item.clipKey === candidate.key && item.platform === target.platform && item.accountId === target.accountId && item.status !== "failed",
      );
      if (duplicate) continue;
      const asShort = target.platform === "youtube" ? candidate.durationSec > 0 && candidate.durationSec <= 180 : true;
      const texts = makeUploadTexts(candidate.source || candidates[0]?.source || "", candidate.text, queue.length, used, candidate.label, asShort);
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
          ? scheduleNewItem(queue, "youtube", gap, now, this.state.scheduleMode === "studio" ? scheduleRead?.latest_publish_at ?? null : null, target.accountId)
          : scheduleNewItem(queue, target.platform, gap, now, null, target.accountId);
      if (time) item[timeField(target.platform)] = time;
      queue.push(target.platform === "tiktok" && creatorInfo ? merged(item, creatorFields(item, creatorInfo)) : item);
      added += 1;
    }
    if (added === 0) {
      this.bindings.showError("Klip itu sudah ada di antrean unggah.");
      return 0;
    }
    this.set({ items: queue });
    this.bindings.showNotice(
      `${added} klip masuk antrean ${PLATFORM_LABELS[target.platform]} · ${target.label}. Periksa detail tiap klip sebelum memulai antrean.`,
    );
    return added;
  }

  // --- background work ---------------------------------------------------------------------

  /** The Shorts check of waiting YouTube items that have not been checked. */
  private checkShorts(): void {
    for (const item of this.state.items) {
      if (item.platform !== "youtube" || item.status !== "waiting" || item.compatibilityChecked || this.checking.has(item.id)) continue;
      this.checking.add(item.id);
      invoke("validate_social_media", { filePath: item.path, platform: "youtube" })
        .then((answer) => {
          const verdict = (isPlainObject(answer) ? answer : {}) as { compatible?: boolean; errors?: unknown[] };
          const first = Array.isArray(verdict.errors) && verdict.errors.length > 0 ? String(verdict.errors[0]) : "";
          this.updateUploadItem(item.id, {
            compatibilityChecked: true,
            compatibilityError: verdict.compatible === true ? undefined : first || "Video ini belum kompatibel dengan YouTube Shorts.",
          });
        })
        .catch((failure) => this.updateUploadItem(item.id, { compatibilityChecked: true, compatibilityError: friendlyPublishError(failure) }))
        .finally(() => this.checking.delete(item.id));
    }
  }

  /** Polls TikTok items still processing, at once and every 15 s, while signed in. */
  syncTikTokPolling(): void {
    const pending = this.state.connections.signedIn
      ? this.state.items.filter((item) => item.platform === "tiktok" && item.status === "processing" && item.tiktokPublishId)
      : [];
    const key = pending.map((item) => `${item.id}=${item.tiktokPublishId}`).join("|");
    if (key === this.pollKey) return;
    this.pollKey = key;
    if (this.pollTimer !== null) window.clearInterval(this.pollTimer);
    this.pollTimer = null;
    if (!key) return;
    const poll = () => {
      for (const item of this.state.items) {
        if (item.platform !== "tiktok" || item.status !== "processing" || !item.tiktokPublishId) continue;
        invoke("poll_tiktok_publish", { publishId: item.tiktokPublishId, mode: item.tiktokMode || "direct" })
          .then((answer) => applyTikTokStatus(this.publishContext(), item.id, answer))
          .catch(() => this.updateUploadItem(item.id, { message: "TikTok masih memproses; status akan diperiksa lagi otomatis." }));
      }
    };
    poll();
    this.pollTimer = window.setInterval(poll, TIKTOK_POLL_MS);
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

  /** Fails with the error text shown; used by operations that report through the error line. */
  reportError(prefix: string, failure: unknown): void {
    this.bindings.showError(`${prefix}${errorText(failure)}`);
  }
}

function sameItems(a: readonly UploadQueueItem[], b: readonly UploadQueueItem[]): boolean {
  return a.length === b.length && a.every((item, index) => item === b[index]);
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
