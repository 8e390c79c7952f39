// The main window's multi-stream results: the stored list, the records of unfinished hook items,
// the Quality Gate (one host assessment at a time, in the order asked), the record operations,
// and the merge with its interrupted-merge record. Module-level, so every source feeds it
// whichever page shows; the page reads it through `useResultsSnapshot`.
import { useSyncExternalStore } from "react";
import { errorText } from "../../common/format";
import { LIST_WRITE_DELAY, STORAGE_KEYS, cancelStoreLater, readStored, storeLater, storeNow } from "../../common/storage";
import { invoke as hostInvoke } from "../../host";
import { randomUuid } from "../../dashboard/uuid";
import {
  checkMerge,
  isCancelled,
  mergeClipOf,
  mergedRecord,
  mergeNotice,
  answerDuration,
  answerPath,
  answerTitle,
  readRecovery,
  rerenderPlan,
  DEFAULT_MERGE_NAME,
  type MergeRecovery,
  type Transition,
} from "./mergePlan";
import { failedQuality, judgedResult } from "./qualityVerdict";
import { moveResult, selectAll, splitResult, toggleSelection, trimResult, withMergeSettings } from "./resultEdits";
import { pendingQuality, type MultiStreamResult } from "./resultRecords";
import { prependNew, putInFront, restoreResultsReport, DAMAGED_RESULTS_NOTICE } from "./storedResults";

export const SUBTITLE_NOT_EDITABLE = "Subtitle hasil ini belum dapat diedit.";
export const REMOVED_NOTICE = "Hasil dihapus dari daftar. File video tetap aman di drive.";

type Invoke = (command: string, args?: Record<string, unknown>) => Promise<unknown>;

export interface ResultsBindings {
  showError(text: string | null): void;
  showNotice(text: string): void;
  /** The merge progress line (the manager's merge events move it too). */
  setMergeProgress(progress: number, message: string): void;
  /** The processing settings sent with a merge. */
  settings(): unknown;
}

export interface ResultsDeps {
  invoke?: Invoke;
  now?: () => Date;
  uuid?: () => string;
  /** The chosen render folder ("" for the default). */
  renderOutputDir?: () => string;
}

export interface ResultsSnapshot {
  list: readonly MultiStreamResult[];
  /** Records of unfinished hook items, shown before the list. */
  pending: readonly MultiStreamResult[];
  checking: ReadonlySet<string>;
  selection: readonly string[];
  previewId: string | null;
  merging: boolean;
  mergeJobId: string | null;
  mergeName: string;
  transition: Transition;
  audioNormalize: boolean;
  recovery: MergeRecovery | null;
}

const noBindings: ResultsBindings = {
  showError: () => {},
  showNotice: () => {},
  setMergeProgress: () => {},
  settings: () => ({}),
};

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
  async remove(id: string): Promise<void> {
    if (id.startsWith("pending-")) {
      try {
        await this.invoke("multistream_hook_queue_remove", { itemId: id.slice("pending-".length) });
      } catch (failure) {
        this.bindings.showError(`Menghapus dari antrean gagal: ${errorText(failure)}`);
      }
      return;
    }
    const recovery = this.state.recovery?.result_ids.includes(id) ? null : this.state.recovery;
    if (recovery !== this.state.recovery) storeNow(STORAGE_KEYS.multistreamMergeRecovery, null);
    this.set({
      list: this.state.list.filter((record) => record.id !== id),
      selection: this.state.selection.filter((entry) => entry !== id),
      previewId: this.state.previewId === id ? null : this.state.previewId,
      recovery,
    });
    this.bindings.showNotice(REMOVED_NOTICE);
  }

  async retryPending(id: string): Promise<void> {
    try {
      await this.invoke("multistream_hook_queue_retry", { itemId: id.slice("pending-".length) });
    } catch (failure) {
      this.bindings.showError(`Ulangi gagal: ${errorText(failure)}`);
    }
  }

  async editSubtitle(record: MultiStreamResult, text: string): Promise<void> {
    const { metadata_path: metadataPath, clip_index: clipIndex, start, end } = record;
    if (!metadataPath || typeof clipIndex !== "number" || typeof start !== "number" || typeof end !== "number") {
      this.bindings.showError(SUBTITLE_NOT_EDITABLE);
      return;
    }
    try {
      const answer = (await this.invoke("adjust_clip_timing", {
        metadataPath,
        clipIndex,
        start,
        end,
        reset: false,
        forceRerender: false,
        subtitleOverride: text,
        ...this.folderArgs(),
      })) as Record<string, unknown> | null;
      const given = answer ?? {};
      const number = (value: unknown, fallback: number | undefined) => (typeof value === "number" && Number.isFinite(value) ? value : fallback);
      this.withNewFile(record.id, (current) => ({
        ...current,
        path: typeof given.path === "string" && given.path ? given.path : current.path,
        text,
        start: number(given.start, current.start),
        end: number(given.end, current.end),
        duration: number(given.duration, current.duration),
      }));
      this.bindings.showNotice("Subtitle diperbarui dan hasil dirender ulang.");
    } catch (failure) {
      this.bindings.showError(`Edit subtitle gagal: ${errorText(failure)}`);
    }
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
  async mergeSelected(recovery?: MergeRecovery): Promise<void> {
    if (this.state.merging) return;
    const ids = recovery ? recovery.result_ids : this.state.selection;
    const checked = checkMerge(this.state.list, ids, recovery ? recovery.name : this.state.mergeName);
    if ("error" in checked) {
      this.bindings.showError(checked.error);
      return;
    }
    const stored: MergeRecovery = recovery ?? {
      result_ids: checked.records.map((record) => record.id),
      name: checked.name,
      transition: this.state.transition,
      audio_normalize: this.state.audioNormalize,
      created_at: this.now().toISOString(),
    };
    storeNow(STORAGE_KEYS.multistreamMergeRecovery, stored);
    const jobId = `merge-${this.uuid()}`;
    this.set({ recovery: stored, merging: true, mergeJobId: jobId });
    this.bindings.setMergeProgress(0, "Memeriksa file hasil...");
    this.bindings.showError(null);
    const clips = checked.records.map((record) => mergeClipOf(record, stored.transition));
    try {
      const answer = await this.invoke("merge_multistream_clips", {
        clips,
        name: checked.name,
        ...this.folderArgs(),
        options: this.bindings.settings(),
        transition: stored.transition,
        audioNormalize: stored.audio_normalize,
        jobId,
      });
      const record = mergedRecord(this.uuid(), answer, checked.name, {
        schema_version: 1,
        transition: stored.transition,
        audio_normalize: stored.audio_normalize,
        segments: clips,
      }, this.now());
      storeNow(STORAGE_KEYS.multistreamMergeRecovery, null);
      this.set({ list: putInFront(this.state.list, record), selection: [], recovery: null, previewId: record.id });
      this.bindings.setMergeProgress(100, "Merge selesai.");
      this.runQualityGate(record);
      this.bindings.showNotice(mergeNotice(answer));
    } catch (failure) {
      const message = errorText(failure);
      if (isCancelled(message)) {
        this.bindings.setMergeProgress(0, "Merge dibatalkan. Klip sumber tidak berubah.");
      } else {
        this.bindings.showError(`Merge klip gagal: ${message}`);
        this.bindings.setMergeProgress(0, "Merge gagal.");
      }
    } finally {
      this.set({ merging: false, mergeJobId: null });
    }
  }

  async cancelMerge(): Promise<void> {
    const jobId = this.state.mergeJobId;
    if (!jobId) return;
    try {
      await this.invoke("cancel_active_render", { jobId, kind: "merge" });
    } catch (failure) {
      const message = errorText(failure);
      if (!message.includes("sudah selesai")) this.bindings.showError(`Merge gagal dibatalkan: ${message}`);
    }
  }

  /** Renders a merged record again from its sources. */
  async rerenderProject(record: MultiStreamResult): Promise<void> {
    if (this.state.merging) return;
    const plan = rerenderPlan(record);
    if ("error" in plan) {
      this.bindings.showError(plan.error);
      return;
    }
    const jobId = `merge-${this.uuid()}`;
    this.set({ merging: true, mergeJobId: jobId });
    this.bindings.setMergeProgress(0, "Merender ulang project...");
    try {
      const answer = await this.invoke("merge_multistream_clips", {
        clips: plan.project.segments,
        name: record.title,
        ...this.folderArgs(),
        options: this.bindings.settings(),
        transition: plan.project.transition,
        audioNormalize: plan.project.audio_normalize,
        jobId,
      });
      const duration = answerDuration(answer);
      this.withNewFile(record.id, (current) => ({
        ...current,
        title: answerTitle(answer, current.title),
        path: answerPath(answer) || current.path,
        ...(duration !== undefined ? { duration } : {}),
        trim_start: 0,
        trim_end: 0,
        project: plan.project,
        created_at: this.now().toISOString(),
      }));
      this.bindings.setMergeProgress(100, "Render ulang project selesai.");
      this.set({ previewId: record.id });
    } catch (failure) {
      const message = errorText(failure);
      if (isCancelled(message)) {
        this.bindings.setMergeProgress(0, "Render ulang dibatalkan. Hasil lama tetap aman.");
      } else {
        this.bindings.showError(`Render ulang project gagal: ${message}`);
        this.bindings.setMergeProgress(0, "Render ulang gagal.");
      }
    } finally {
      this.set({ merging: false, mergeJobId: null });
    }
  }

  /**
   * A result edited as a single clip in the Edit Workspace and rendered again: the record takes
   * the render's path, duration, start, end and text (each only when given), loses both trims,
   * and is checked again, its file being new.
   */
  applyClipRerender(id: string, answer: Record<string, unknown>): void {
    const number = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : undefined);
    const path = typeof answer.path === "string" && answer.path ? answer.path : undefined;
    const text = typeof answer.text === "string" ? answer.text : undefined;
    this.withNewFile(id, (current) => {
      const { trim_start: _start, trim_end: _end, ...rest } = current;
      return {
        ...rest,
        ...(path !== undefined ? { path } : {}),
        ...(number(answer.duration) !== undefined ? { duration: number(answer.duration) } : {}),
        ...(number(answer.start) !== undefined ? { start: number(answer.start) } : {}),
        ...(number(answer.end) !== undefined ? { end: number(answer.end) } : {}),
        ...(text !== undefined ? { text } : {}),
      };
    });
  }

  /** The record with a new file and its trims cleared (publishing a trimmed result). */
  replaceFile(id: string, path: string, duration: number | undefined): MultiStreamResult | undefined {
    return this.withNewFile(id, (current) => ({ ...current, path, ...(duration !== undefined ? { duration } : {}), trim_start: 0, trim_end: 0 }));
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
