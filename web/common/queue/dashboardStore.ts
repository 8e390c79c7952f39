// The main window's dashboard state: the queue engine, the running job's view built from worker
// events, and the pending face-identity decision. Components read it through `useDashboard`;
// the host is reached only through web/host.
import { invoke as hostInvoke, listen, type HostInvoke, type UnlistenFn } from "../../host";
import { lookup } from "../language";
import { removeStored } from "../storage";
import { QueueEngine, type EngineHooks, type EngineSnapshot } from "./queueEngine";
import { initialProgress, resetForAttempt, appendActivity } from "./progressModel";
import { reduceWorkerEvent } from "./workerEvents";
import { historyRecordOf } from "./finalEvents";
import type { ClipRow, Effect, EventViewState, HistoryRecord } from "./workerEventTypes";
import { buildDecisionModel, remainingSeconds, type IdentityMode, type PendingDecision } from "./faceIdentity";
import { notificationArgs } from "./notificationText";
import { errorText } from "../format";
import { isFinalEvent, type QueueItem, type QueueStatus, type WorkerEvent } from "./types";

/** Worker events held back while a job start is on its way, at most. */
const HELD_BACK_LIMIT = 1000;

export type Translate = (key: string, params?: Record<string, string | number>) => string;

export interface DashboardStoreOptions extends Partial<Omit<EngineHooks, "onAttemptStart">> {
  /** The interface language's key lookup (Indonesian when absent). */
  translate?: Translate;
  onHistory?: (record: HistoryRecord) => void;
  onHighlightRow?: (itemId: string, event: WorkerEvent) => void;
  onMultistream?: (effect: Extract<Effect, { kind: "multistream" }>) => void;
}

export interface DashboardSnapshot {
  engine: EngineSnapshot;
  view: EventViewState;
  decision: PendingDecision | null;
  timingDrafts: Readonly<Record<string, { start: number; end: number }>>;
}

export class DashboardStore {
  readonly engine: QueueEngine;
  private view: EventViewState;
  private decision: PendingDecision | null = null;
  private timingDrafts: Record<string, { start: number; end: number }> = {};
  private heldBack: WorkerEvent[] = [];
  private readonly options: DashboardStoreOptions;
  private readonly invoke: HostInvoke;
  private readonly now: () => number;
  private readonly translate: Translate;
  private snapshot: DashboardSnapshot;
  private readonly listeners = new Set<() => void>();
  // Each item's status as last seen, and the items whose job ended by a worker's final event
  // (that event writes their History record): a failure without one is recorded here.
  private readonly statuses = new Map<string, QueueStatus>();
  private readonly endedByWorker = new Set<string>();

  constructor(options: DashboardStoreOptions = {}, initialQueue: QueueItem[] = []) {
    this.options = options;
    this.invoke = options.invoke ?? hostInvoke;
    this.now = options.now ?? (() => Date.now());
    this.translate = options.translate ?? ((key, params) => lookup("id", key, params));
    this.view = { progress: initialProgress(this.now()), clipRows: [] };
    this.engine = new QueueEngine(
      {
        ...options,
        invoke: this.invoke,
        now: this.now,
        onStartSettled: () => this.replayHeldBack(),
        onAttemptStart: (item, lines) => {
          this.view = { ...this.view, progress: resetForAttempt(this.view.progress, item.label, this.now(), lines) };
          this.changed();
        },
      },
      initialQueue,
    );
    this.snapshot = this.makeSnapshot();
    for (const item of initialQueue) this.statuses.set(item.id, item.status);
    this.engine.subscribe(() => {
      this.recordFailuresWithoutJob();
      this.changed();
    });
  }

  /**
   * A download that failed, or a job the host refused to start, ends the item failed without any
   * worker event: History records it all the same, or it would count no failure beside a failed card.
   */
  private recordFailuresWithoutJob(): void {
    for (const item of this.engine.items) {
      const before = this.statuses.get(item.id);
      if (before === item.status) continue;
      this.statuses.set(item.id, item.status);
      const byWorker = this.endedByWorker.delete(item.id);
      if (item.status !== "failed" || byWorker) continue;
      this.options.onHistory?.(historyRecordOf(item, "failed", this.now(), { error: item.error || undefined }));
    }
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getSnapshot = (): DashboardSnapshot => this.snapshot;

  private makeSnapshot(): DashboardSnapshot {
    return { engine: this.engine.getSnapshot(), view: this.view, decision: this.decision, timingDrafts: this.timingDrafts };
  }

  private changed(): void {
    this.snapshot = this.makeSnapshot();
    for (const listener of [...this.listeners]) listener();
  }

  /** Registers the "worker-event" listener for the page's life. */
  listen(): Promise<UnlistenFn> {
    return listen<WorkerEvent>("worker-event", (event) => this.handleWorkerEvent(event.payload));
  }

  handleWorkerEvent(payload: unknown): void {
    if (typeof payload !== "object" || payload === null || typeof (payload as WorkerEvent).type !== "string") return;
    const event = payload as WorkerEvent;
    const jobId = typeof event.job_id === "string" ? event.job_id : "";
    // The worker can be quicker than a start command's answer: an event of a job not yet known
    // waits until the start settled, so it reaches the job's item (a download's key is no job).
    if (jobId && event.type !== "prefetch_progress" && this.engine.startInFlight() && !this.engine.knowsJob(jobId)) {
      if (this.heldBack.length < HELD_BACK_LIMIT) this.heldBack.push(event);
      return;
    }
    const highlightItemId = jobId ? this.engine.highlightItemForJob(jobId) : undefined;
    const endedItem = jobId && !highlightItemId && isFinalEvent(event) ? this.engine.itemForJob(jobId) : undefined;
    if (endedItem && !this.engine.mailbox.hasSeen(jobId)) this.endedByWorker.add(endedItem.id);
    const { view, effects } = reduceWorkerEvent(this.view, event, {
      now: this.now(),
      item: jobId && !highlightItemId ? this.engine.itemForJob(jobId) : undefined,
      highlightItemId,
      highlightItem: highlightItemId ? this.engine.item(highlightItemId) : undefined,
      finalSeen: jobId ? this.engine.mailbox.hasSeen(jobId) : false,
    });
    this.view = view;
    this.changed();
    for (const effect of effects) this.apply(effect);
  }

  private replayHeldBack(): void {
    if (this.engine.startInFlight() || this.heldBack.length === 0) return;
    const events = this.heldBack;
    this.heldBack = [];
    for (const event of events) this.handleWorkerEvent(event);
  }

  private apply(effect: Effect): void {
    switch (effect.kind) {
      case "prefetch":
        this.engine.applyPrefetchProgress(effect.resumeKey, effect.patch);
        break;
      case "decision":
        this.openAnalysisDecision(effect.event);
        break;
      case "closeDecision":
        if (this.decision?.jobId === effect.jobId) {
          this.decision = null;
          this.changed();
        }
        break;
      case "item":
        this.engine.updateItem(effect.id, effect.patch);
        break;
      case "rememberSource":
        this.engine.rememberSourcePath(effect.jobId, effect.path);
        break;
      case "timingDraft":
        this.timingDrafts = { ...this.timingDrafts, [effect.clipKey]: { start: effect.start, end: effect.end } };
        this.changed();
        break;
      case "removeStored":
        removeStored(effect.key);
        break;
      case "highlightRow":
        this.options.onHighlightRow?.(effect.itemId, effect.event);
        break;
      case "notice":
        this.options.showNotice?.(effect.text);
        break;
      case "notify":
        this.notify(effect.title, effect.message);
        break;
      case "history":
        this.options.onHistory?.(effect.record);
        break;
      case "multistream":
        this.options.onMultistream?.(effect);
        break;
      case "deliverFinal":
        this.engine.deliverFinalEvent(effect.jobId, effect.event);
        break;
      case "dropHighlightJob":
        this.engine.dropHighlightJob(effect.jobId);
        break;
    }
  }

  /** A system notification; texts over the host's limits are shortened, failures ignored. */
  notify(title: string, message: string): void {
    this.invoke("show_system_notification", notificationArgs(title, message)).catch(() => {});
  }

  // ---- face-identity decision -------------------------------------------------------------

  openAnalysisDecision(event: WorkerEvent): void {
    const model = buildDecisionModel(event);
    this.decision = {
      jobId: typeof event.job_id === "string" ? event.job_id : "",
      decisionId: String(event.decision_id),
      model,
      expiresAt: this.now() + model.timeoutSeconds * 1000,
    };
    this.changed();
    this.notify(this.translate("faceId.notification.title"), this.translate("faceId.notification.body"));
  }

  /** The countdown's tick: drops the decision at 0; the worker applies its own fallback. */
  tickDecision(): number {
    const decision = this.decision;
    if (!decision) return 0;
    const remaining = remainingSeconds(decision, this.now());
    if (remaining === 0 && this.decision?.decisionId === decision.decisionId) {
      this.decision = null;
      this.changed();
    }
    return remaining;
  }

  async submitAnalysisChoice(choice: IdentityMode): Promise<void> {
    const decision = this.decision;
    if (!decision) return;
    this.decision = null;
    this.changed();
    try {
      await this.invoke("submit_analysis_decision", { jobId: decision.jobId, decisionId: decision.decisionId, choice });
      const line = this.translate("faceId.activity.sent", { choice: this.translate(`faceId.mode.${choice}`) });
      this.view = {
        ...this.view,
        progress: { ...this.view.progress, activityLines: appendActivity(this.view.progress.activityLines, line) },
      };
      this.changed();
    } catch {
      this.options.showError?.(this.translate("faceId.error.submit"));
    }
  }

  // ---- results view -----------------------------------------------------------------------

  clipRows(): ClipRow[] {
    return this.view.clipRows;
  }

  /** Replaces the clip rows (the results view's actions and loaded results). */
  updateClipRows(update: (rows: ClipRow[]) => ClipRow[]): void {
    this.view = { ...this.view, clipRows: update(this.view.clipRows) };
    this.changed();
  }

  /** Sets (or, with null, clears) timing drafts: one clip's, or all of them without a key. */
  setTimingDraft(clipKey: string | null, draft: { start: number; end: number } | null): void {
    if (clipKey === null) this.timingDrafts = {};
    else if (draft) this.timingDrafts = { ...this.timingDrafts, [clipKey]: draft };
    else {
      const { [clipKey]: _dropped, ...rest } = this.timingDrafts;
      this.timingDrafts = rest;
    }
    this.changed();
  }

  /** Shows an error through the page's error line. */
  showError(text: unknown): void {
    this.options.showError?.(text === null ? null : errorText(text));
  }
}
