// The one dashboard store of the main window. The queue must keep running while another page is
// shown, so the store lives at module level for the window's life, and its "worker-event"
// subscription is made once and never removed. The shell's callbacks reach it through
// `attachDashboard`, which any page or the shell may call again with newer callbacks.
import { useSyncExternalStore } from "react";
import { lookup, type Language } from "../language";
import { STORAGE_KEYS, readStored } from "../storage";
import { DashboardStore, type DashboardSnapshot } from "./dashboardStore";
import { loadStoredQueue, queueWriter } from "./queueRestore";
import type { OnHostEvent } from "../../host";
import { playAttentionChime } from "./chime";
import { addHistoryRecord } from "../historyStore";
import { highlightRow, restoredHighlightRows, withHighlightRow } from "../clipRows";

export interface DashboardBindings {
  showNotice(text: string): void;
  showError(text: string | null): void;
  language: Language;
  onHostEvent: OnHostEvent;
}

interface Runtime {
  store: DashboardStore;
  bindings: DashboardBindings;
  attachedTo: unknown;
  interruptedJobs: number;
  interruptedIds: string[];
  /** The resume banner was answered: it stays gone for the window's life (page and language changes). */
  bannerDismissed: boolean;
}

let runtime: Runtime | null = null;

// Where the effects of live-stream jobs go (the multi-stream results, once the window binds them).
type MultistreamSink = (effect: { action: string; itemId?: string; data: Record<string, unknown> }) => void;
let multistreamSink: MultistreamSink | null = null;
export function setDashboardMultistreamSink(sink: MultistreamSink | null): void {
  multistreamSink = sink;
}

const noBindings: DashboardBindings = {
  showNotice: () => {},
  showError: () => {},
  language: "id",
  onHostEvent: () => () => {},
};

function create(): Runtime {
  const restored = loadStoredQueue();
  const state: Runtime = {
    store: null as unknown as DashboardStore,
    bindings: noBindings,
    attachedTo: null,
    interruptedJobs: restored.interruptedJobs,
    interruptedIds: restored.interruptedIds,
    bannerDismissed: false,
  };
  state.store = new DashboardStore(
    {
      showNotice: (text) => state.bindings.showNotice(text),
      showError: (text) => state.bindings.showError(text),
      translate: (key, params) => lookup(state.bindings.language, key, params),
      folders: () => ({
        renderOutputDir: readStored(STORAGE_KEYS.renderOutputDir, ""),
        downloadOutputDir: readStored(STORAGE_KEYS.downloadOutputDir, ""),
      }),
      persist: queueWriter(),
      attentionSound: () => readStored<boolean>(STORAGE_KEYS.notifyOnAttentionSound, true) === true,
      playChime: playAttentionChime,
      onHistory: addHistoryRecord,
      onMultistream: (effect) => multistreamSink?.(effect),
      onHighlightRow: (itemId) => {
        const item = state.store.engine.item(itemId);
        if (item) state.store.updateClipRows((rows) => withHighlightRow(rows, highlightRow(item)));
      },
    },
    restored.queue,
  );
  state.store.updateClipRows(() => restoredHighlightRows(restored.queue));
  return state;
}

/** The window's dashboard store (created with the stored queue on first use). */
export function dashboardStore(): DashboardStore {
  runtime ??= create();
  return runtime.store;
}

/** Stored jobs that were running or waiting when the page loaded (the resume banner's count). */
export function interruptedJobsAtLoad(): number {
  runtime ??= create();
  return runtime.interruptedJobs;
}

/** The items the restart interrupted (what the resume banner resumes). */
export function interruptedItemIdsAtLoad(): readonly string[] {
  runtime ??= create();
  return runtime.interruptedIds;
}

export function resumeBannerDismissed(): boolean {
  runtime ??= create();
  return runtime.bannerDismissed;
}

export function dismissResumeBanner(): void {
  runtime ??= create();
  runtime.bannerDismissed = true;
}

/** Connects the store to the shell: its status lines, language and the worker events. */
export function attachDashboard(bindings: DashboardBindings): void {
  runtime ??= create();
  runtime.bindings = bindings;
  if (runtime.attachedTo === bindings.onHostEvent) return;
  runtime.attachedTo = bindings.onHostEvent;
  const store = runtime.store;
  bindings.onHostEvent("worker-event", (event) => store.handleWorkerEvent(event.payload));
}

/** Forgets the store (tests, and a page that reloads its state). */
export function resetDashboardRuntime(): void {
  runtime = null;
}

export function useDashboardSnapshot(): DashboardSnapshot {
  const store = dashboardStore();
  return useSyncExternalStore(store.subscribe, store.getSnapshot);
}
