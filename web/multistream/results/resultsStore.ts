// The main window's multi-stream results: the stored list, the records of unfinished hook items,
// the Quality Gate (one host assessment at a time, in the order asked), the record operations,
// and the merge with its interrupted-merge record (the operations that ask the host are in
// resultHostEdits and resultsMerge). Module-level, so every source feeds it
// whichever page shows; the page reads it through `useResultsSnapshot`.
import { useSyncExternalStore } from "react";
import { errorText } from "../../common/format";
import { LIST_WRITE_DELAY, STORAGE_KEYS, cancelStoreLater, readStored, storeLater, storeNow } from "../../common/storage";
import { invoke as hostInvoke } from "../../host";
import { randomUuid } from "../../common/uuid";
import { readRecovery, DEFAULT_MERGE_NAME, type MergeRecovery, type Transition } from "./mergePlan";
import { failedQuality, judgedResult } from "./qualityVerdict";
import { applyClipRerender, editResultSubtitle, removeResult, retryPendingResult } from "./resultHostEdits";
import { moveResult, selectAll, splitResult, toggleSelection, trimResult, withMergeSettings } from "./resultEdits";
import { pendingQuality, type MultiStreamResult } from "./resultRecords";
import { cancelMerge, mergeSelected, rerenderProject } from "./resultsMerge";
import {
  noBindings,
  type Invoke,
  type ResultsAccess,
  type ResultsBindings,
  type ResultsDeps,
  type ResultsSnapshot,
} from "./resultsSnapshot";
import { prependNew, putInFront, restoreResultsReport, DAMAGED_RESULTS_NOTICE } from "./storedResults";

export class ResultsStore {
  private state: ResultsSnapshot;
  private readonly listeners = new Set<() => void>();
  private chain: Promise<void> = Promise.resolve();
  private bindings: ResultsBindings = noBindings;
  private readonly invoke: Invoke;
  private readonly now: () => Date;
  private readonly uuid: () => string;
  private readonly renderOutputDir: () => string;
  /** The stored list held damaged entries: said once, when the page first binds. */
  private damagedNotice = false;

  constructor(deps: ResultsDeps = {}) {
    this.invoke = deps.invoke ?? (hostInvoke as unknown as Invoke);
    this.now = deps.now ?? (() => new Date());
    this.uuid = deps.uuid ?? randomUuid;
    this.renderOutputDir = deps.renderOutputDir ?? (() => readStored(STORAGE_KEYS.renderOutputDir, ""));
    const restored = restoreResultsReport(readStored<unknown>(STORAGE_KEYS.multistreamResults, []));
    if (restored.damaged) {
      // The mended list replaces the damaged one at once, so the next start reads it clean.
      storeNow(STORAGE_KEYS.multistreamResults, restored.list);
      this.damagedNotice = true;
    }
    this.state = {
      list: restored.list,
      pending: [],
      checking: new Set(),
      selection: [],
      previewId: null,
      merging: false,
      mergeJobId: null,
      mergeName: DEFAULT_MERGE_NAME,
      transition: readStored<unknown>(STORAGE_KEYS.multistreamMergeTransition, "cut") === "fade" ? "fade" : "cut",
      audioNormalize: readStored<unknown>(STORAGE_KEYS.multistreamMergeAudioNormalize, true) !== false,
      recovery: readRecovery(readStored<unknown>(STORAGE_KEYS.multistreamMergeRecovery, null)),
    };
  }

  /** The store's state and services for the operations that ask the host. */
  private readonly access: ResultsAccess = {
    state: () => this.state,
    set: (patch) => this.set(patch),
    invoke: (command, args) => this.invoke(command, args),
    now: () => this.now(),
    uuid: () => this.uuid(),
    bindings: () => this.bindings,
    folderArgs: () => this.folderArgs(),
    runQualityGate: (record) => this.runQualityGate(record),
    withNewFile: (id, change) => this.withNewFile(id, change),
  };

  bind(bindings: ResultsBindings): void {
    this.bindings = bindings;
    if (this.damagedNotice && bindings !== noBindings) {
      this.damagedNotice = false;
      bindings.showNotice(DAMAGED_RESULTS_NOTICE);
    }
  }

  readonly snapshot = (): ResultsSnapshot => this.state;

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** Whether a quality check or a merge runs (the update panel waits for them). */
  busy(): boolean {
    return this.state.merging || this.state.checking.size > 0;
  }

  record(id: string): MultiStreamResult | undefined {
    return this.state.list.find((record) => record.id === id);
  }

  private set(patch: Partial<ResultsSnapshot>): void {
    const listChanged = patch.list !== undefined && patch.list !== this.state.list;
    this.state = { ...this.state, ...patch };
    if (listChanged) this.persist();
    for (const listener of [...this.listeners]) listener();
  }

  private setList(change: (list: readonly MultiStreamResult[]) => MultiStreamResult[]): void {
    this.set({ list: change(this.state.list) });
  }

  private replaceRecord(id: string, change: (record: MultiStreamResult) => MultiStreamResult): void {
    this.setList((list) => list.map((record) => (record.id === id ? change(record) : record)));
  }

  private persist(): void {
    storeLater(STORAGE_KEYS.multistreamResults, () => this.state.list, LIST_WRITE_DELAY);
  }

  private folderArgs(): { renderOutputDir?: string } {
    const folder = this.renderOutputDir();
    return folder ? { renderOutputDir: folder } : {};
  }

  // ---- feeding the list --------------------------------------------------------------------

  /** New records in front (ids the list holds are skipped), each checked by the Quality Gate. */
  addNew(records: readonly MultiStreamResult[]): void {
    const before = new Set(this.state.list.map((record) => record.id));
    this.setList((list) => prependNew(list, records));
    for (const record of records) if (!before.has(record.id) && this.record(record.id)) this.runQualityGate(record);
  }

  /** A record in front, replacing one of the same id, then checked. */
  putFront(record: MultiStreamResult): void {
    this.setList((list) => putInFront(list, record));
    this.runQualityGate(record);
  }

  updateList(change: (list: readonly MultiStreamResult[]) => MultiStreamResult[]): void {
    this.setList(change);
  }

  setPending(pending: MultiStreamResult[]): void {
    this.set({ pending });
  }

  // ---- the Quality Gate --------------------------------------------------------------------

  /** Queues a check of the record; one already running for it is not asked again. */
  runQualityGate(record: MultiStreamResult): void {
    const id = record.id;
    if (this.state.checking.has(id)) return;
    this.set({ checking: new Set([...this.state.checking, id]) });
    this.replaceRecord(id, (current) => ({ ...current, quality: pendingQuality() }));
    const next = this.chain.then(() => this.assess(id));
    this.chain = next.catch(() => {});
  }

  /** Resolves once every check asked so far has ended (tests). */
  idle(): Promise<void> {
    return this.chain;
  }

  private async assess(id: string): Promise<void> {
    // A record whose file was replaced while its old file was checked (a re-render, a trim) is
    // checked again: the verdict on the old file must not stand for the new one.
    let replaced = false;
    try {
      const record = this.record(id);
      if (!record) return;
      const stillSame = (): boolean => {
        if (this.record(id)?.path === record.path) return true;
        replaced = true;
        return false;
      };
      try {
        const answer = await this.invoke("assess_multistream_clip", {
          path: record.path,
          ...(typeof record.score === "number" && Number.isFinite(record.score) ? { score: record.score } : {}),
          ...this.folderArgs(),
        });
        if (stillSame()) this.replaceRecord(id, (current) => judgedResult(current, answer, this.state.list, this.now()));
      } catch (failure) {
        if (stillSame()) this.replaceRecord(id, (current) => failedQuality(current, errorText(failure), this.now()));
      }
    } finally {
      const checking = new Set(this.state.checking);
      checking.delete(id);
      this.set({ checking });
      const current = replaced ? this.record(id) : undefined;
      if (current) this.runQualityGate(current);
    }
  }

  // ---- record operations -------------------------------------------------------------------

  trim(id: string, field: "start" | "end", seconds: number): void {
    this.replaceRecord(id, (record) => trimResult(record, field, seconds));
  }

  split(id: string, at: number): void {
    const record = this.record(id);
    if (!record) return;
    const halves = splitResult(record, at, this.uuid(), this.now());
    if (!halves) return;
    this.setList((list) => list.flatMap((entry) => (entry.id === id ? halves : [entry])));
  }

  updateSettings(id: string, patch: Partial<MultiStreamResult>): void {
    this.replaceRecord(id, (record) => withMergeSettings(record, patch));
  }

  move(id: string, targetId: string): void {
    this.setList((list) => moveResult(list, id, targetId));
  }

  toggleSelection(id: string): void {
    const record = this.record(id);
    if (record) this.set({ selection: toggleSelection(this.state.selection, record) });
  }

  selectAll(): void {
    this.set({ selection: selectAll(this.state.selection, this.state.list) });
  }

  setPreview(id: string | null): void {
    this.set({ previewId: id });
  }

  /** A stored record leaves the list (its file stays); a pending one leaves the hook queue. */
  remove(id: string): Promise<void> {
    return removeResult(this.access, id);
  }

  retryPending(id: string): Promise<void> {
    return retryPendingResult(this.access, id);
  }

  editSubtitle(record: MultiStreamResult, text: string): Promise<void> {
    return editResultSubtitle(this.access, record, text);
  }

  // ---- merge form ---------------------------------------------------------------------------

  setMergeName(name: string): void {
    this.set({ mergeName: name.slice(0, 80) });
  }

  setTransition(transition: Transition): void {
    storeNow(STORAGE_KEYS.multistreamMergeTransition, transition);
    this.set({ transition });
  }

  setAudioNormalize(on: boolean): void {
    storeNow(STORAGE_KEYS.multistreamMergeAudioNormalize, on);
    this.set({ audioNormalize: on });
  }
  /** Merges the selection (or an interrupted merge again) into one clip through the host. */
  mergeSelected(recovery?: MergeRecovery): Promise<void> {
    return mergeSelected(this.access, recovery);
  }

  cancelMerge(): Promise<void> {
    return cancelMerge(this.access);
  }

  /** Renders a merged record again from its sources. */
  rerenderProject(record: MultiStreamResult): Promise<void> {
    return rerenderProject(this.access, record);
  }

  /** A result edited as a single clip in the Edit Workspace and rendered again (see applyClipRerender). */
  applyClipRerender(id: string, answer: Record<string, unknown>): void {
    applyClipRerender(this.access, id, answer);
  }

  /** The record with a new file and its trims cleared (publishing a trimmed result). */
  replaceFile(id: string, path: string, duration: number | undefined): MultiStreamResult | undefined {
    return this.withNewFile(id, (current) => ({
      ...current,
      path,
      ...(duration !== undefined ? { duration } : {}),
      trim_start: 0,
      trim_end: 0,
    }));
  }

  /** The record changed to show a new file: its verdict is pending and the new file is checked. */
  private withNewFile(id: string, change: (current: MultiStreamResult) => MultiStreamResult): MultiStreamResult | undefined {
    let updated: MultiStreamResult | undefined;
    this.replaceRecord(id, (current) => {
      updated = { ...change(current), quality: pendingQuality() };
      return updated;
    });
    if (updated) this.runQualityGate(updated);
    return updated;
  }
}

let store: ResultsStore | null = null;

/** The window's results store, created with the stored list on first use. */
export function resultsStore(): ResultsStore {
  store ??= new ResultsStore();
  return store;
}

/** Forgets the store (tests). */
export function resetResultsStore(next: ResultsStore | null = null): void {
  // The store let go must not write its list after the next one has read or mended it.
  cancelStoreLater(STORAGE_KEYS.multistreamResults);
  store = next;
}

export function useResultsSnapshot(): ResultsSnapshot {
  const current = resultsStore();
  return useSyncExternalStore(current.subscribe, current.snapshot);
}

/** Whether a Quality Gate check or a merge runs (redraws only when that changes). */
export function useResultsBusy(): boolean {
  const current = resultsStore();
  return useSyncExternalStore(current.subscribe, () => current.busy());
}
