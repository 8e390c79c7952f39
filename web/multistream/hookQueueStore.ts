// The main window's mirror of the host's hook queue: the last snapshot plus the numbered
// changes of "multistream-hook-queue". A gap in the numbers fetches one fresh snapshot; the
// queue commands are offered here, and the view changes only through the host's answers and
// events.
import { useSyncExternalStore } from "react";
import { invoke, listen, type UnlistenFn } from "../host";
import { INITIAL_VIEW, applyHookEvent, type HookEvent, type HookQueueView } from "./hookQueueRules";

export type HookEventListener = (event: HookEvent, previous: HookQueueView, next: HookQueueView) => void;

export class HookQueueStore {
  private view: HookQueueView = INITIAL_VIEW;
  private readonly subscribers = new Set<() => void>();
  private readonly eventListeners = new Set<HookEventListener>();
  private fetching = false;
  /** Changes applied while a snapshot is fetched: they may be newer than its answer. */
  private sinceFetch: HookEvent[] = [];

  constructor(
    private readonly fetchSnapshot: () => Promise<unknown> = () => invoke("multistream_hook_queue_snapshot"),
    private readonly now: () => number = Date.now,
  ) {}

  readonly current = (): HookQueueView => this.view;

  readonly subscribe = (listener: () => void): (() => void) => {
    this.subscribers.add(listener);
    return () => this.subscribers.delete(listener);
  };

  onEvent(listener: HookEventListener): () => void {
    this.eventListeners.add(listener);
    return () => this.eventListeners.delete(listener);
  }

  /** One payload from the host (or a fetched snapshot, `forced`). */
  apply(payload: unknown, forced = false): void {
    if (!payload || typeof payload !== "object" || Array.isArray(payload)) return;
    const event = payload as HookEvent;
    const previous = this.view;
    const next = forced && previous.ready ? this.fetchedSnapshot(previous, event) : applyHookEvent(previous, event, this.now(), forced);
    if (this.fetching && previous.ready && event.type !== "snapshot" && next !== previous) this.sinceFetch.push(event);
    if (next === previous) return;
    this.view = next;
    for (const listener of [...this.eventListeners]) listener(event, previous, next);
    for (const subscriber of [...this.subscribers]) subscriber();
    if (next.stale) this.refetch();
  }

  /**
   * A fetched snapshot carries the seq of the last change sent before it; changes that arrived
   * while it was on its way are newer and go on top of it again (they were logged once already).
   * A hole among them leaves the view stale, so another snapshot is fetched.
   */
  private fetchedSnapshot(previous: HookQueueView, snapshot: HookEvent): HookQueueView {
    const replayed = applyHookEvent({ ...previous, pending: this.sinceFetch }, snapshot, this.now(), true);
    let seq = typeof snapshot.seq === "number" ? snapshot.seq : 0;
    let hole = false;
    for (const change of this.sinceFetch) {
      const changeSeq = typeof change.seq === "number" ? change.seq : 0;
      if (changeSeq <= seq) continue;
      if (changeSeq > seq + 1) hole = true;
      seq = changeSeq;
    }
    return { ...replayed, log: previous.log, logSeq: previous.logSeq, stale: hole };
  }

  /** Fetches a snapshot unless one is being fetched; a failure leaves the view stale. */
  refetch(): void {
    if (this.fetching) return;
    this.fetching = true;
    this.sinceFetch = [];
    this.fetchSnapshot().then(
      (answer) => {
        this.fetching = false;
        if (answer && typeof answer === "object") this.apply({ ...(answer as object), type: "snapshot" }, true);
      },
      () => {
        this.fetching = false;
        this.sinceFetch = [];
      },
    );
  }

  /** Forgets everything (tests). */
  reset(): void {
    this.view = INITIAL_VIEW;
    this.fetching = false;
    this.sinceFetch = [];
    for (const subscriber of [...this.subscribers]) subscriber();
  }
}

/** The window's one hook-queue store. */
export const hookQueue = new HookQueueStore();

export function currentHookQueue(): HookQueueView {
  return hookQueue.current();
}

export function subscribeHookQueue(listener: () => void): () => void {
  return hookQueue.subscribe(listener);
}

export function onHookQueueEvent(listener: HookEventListener): () => void {
  return hookQueue.onEvent(listener);
}

export function useHookQueue(): HookQueueView {
  return useSyncExternalStore(hookQueue.subscribe, hookQueue.current);
}

/**
 * Follows the host's hook queue: listens to its changes and, once listening, fetches a snapshot.
 * The stop function ignores later payloads and removes the listener once it was registered.
 */
export function startHookQueueSync(store: HookQueueStore = hookQueue): () => void {
  let stopped = false;
  const registration: Promise<UnlistenFn> = listen<unknown>("multistream-hook-queue", (event) => {
    if (!stopped) store.apply(event.payload);
  });
  registration.then(
    () => {
      if (!stopped) store.refetch();
    },
    () => {},
  );
  return () => {
    stopped = true;
    registration.then((unlisten) => unlisten()).catch(() => {});
  };
}

// The queue commands; each answers the command's promise (rejected with the host's message).
export const hookQueueCommands = {
  setPaused: (paused: boolean) => invoke("multistream_hook_queue_set_pause", { paused }),
  setConcurrency: (concurrency: number) =>
    invoke("multistream_hook_queue_set_concurrency", { concurrency: Math.max(0, Math.round(concurrency)) }),
  cancel: (itemId: string) => invoke("multistream_hook_queue_cancel", { itemId }),
  retry: (itemId: string) => invoke("multistream_hook_queue_retry", { itemId }),
  remove: (itemId: string) => invoke("multistream_hook_queue_remove", { itemId }),
  clearFinished: () => invoke("multistream_hook_queue_clear_finished"),
  enqueue: (candidate: Record<string, unknown>) => invoke("multistream_hook_queue_enqueue", { candidate }),
  setSettings: (settings: Record<string, unknown>, downloadOutputDir: string, renderOutputDir: string) =>
    invoke("multistream_hook_queue_set_settings", {
      settings,
      ...(downloadOutputDir ? { downloadOutputDir } : {}),
      ...(renderOutputDir ? { renderOutputDir } : {}),
    }),
};
