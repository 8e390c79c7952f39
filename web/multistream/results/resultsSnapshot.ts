// The results store's shape: its snapshot, what it is given (the host, the clock, ids, the render
// folder), the page's bindings, and the access the store's host-facing operations work through.
import type { MergeRecovery, Transition } from "./mergePlan";
import type { MultiStreamResult } from "./resultRecords";

export type Invoke = (command: string, args?: Record<string, unknown>) => Promise<unknown>;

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

export const noBindings: ResultsBindings = {
  showError: () => {},
  showNotice: () => {},
  setMergeProgress: () => {},
  settings: () => ({}),
};

/** What the store's operations beside it may read and change. */
export interface ResultsAccess {
  state(): ResultsSnapshot;
  set(patch: Partial<ResultsSnapshot>): void;
  invoke: Invoke;
  now(): Date;
  uuid(): string;
  /** The page's bindings at the moment of the call. */
  bindings(): ResultsBindings;
  folderArgs(): { renderOutputDir?: string };
  runQualityGate(record: MultiStreamResult): void;
  /** The record changed to show a new file: its verdict is pending and the new file is checked. */
  withNewFile(id: string, change: (current: MultiStreamResult) => MultiStreamResult): MultiStreamResult | undefined;
}
