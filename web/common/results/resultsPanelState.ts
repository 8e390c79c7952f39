// The results panel's state (filter, selection, playing and busy clips, the loaded result) and
// what its actions need from the rest of the program.
import type { CorrectionFields } from "../corrections";
import type { HostInvoke } from "../../host";
import type { ClipRow, Draft } from "../clipRows";

export type ResultFilter = "all" | "standard" | "highlight";

export interface PanelState {
  filter: ResultFilter;
  selectedKey: string | null;
  playingKey: string | null;
  busyKey: string | null;
  exportingKey: string | null;
  loadingPath: string | null;
  currentJobId: string | null;
  currentTitle: string;
  currentMetadataPath: string | null;
  currentOutputDir: string | null;
  sourceDuration: number;
  sourceQuality: { width: number; height: number; quality: "source" } | null;
  /** The clip shown in the in-window editor when no editor window could be opened. */
  fallbackEditor: { kind: "clip" | "highlight"; key: string } | null;
}

export const INITIAL_PANEL: PanelState = {
  filter: "all",
  selectedKey: null,
  playingKey: null,
  busyKey: null,
  exportingKey: null,
  loadingPath: null,
  currentJobId: null,
  currentTitle: "",
  currentMetadataPath: null,
  currentOutputDir: null,
  sourceDuration: 0,
  sourceQuality: null,
  fallbackEditor: null,
};

export interface ConfirmQuestion {
  title: string;
  body: string;
  confirmLabel: string;
}

export interface ResultsDeps {
  invoke: HostInvoke;
  rows(): ClipRow[];
  updateRows(update: (rows: ClipRow[]) => ClipRow[]): void;
  draft(key: string): Draft | undefined;
  setDraft(key: string | null, draft: Draft | null): void;
  showNotice(text: string): void;
  showError(text: string | null): void;
  /** Asks the user; resolves true when confirmed. */
  confirm(question: ConfirmQuestion): Promise<boolean>;
  recordCorrection(fields: CorrectionFields): void;
  /** The shell's opener: reveal a file in its folder, or open a path. */
  reveal(path: string): Promise<void>;
  open(path: string): Promise<void>;
  renderOutputDir(): string;
  showDashboard(): void;
  /** A host command is missing from this build (the control is then disabled anyway). */
  hostHas(command: string): boolean;
}
