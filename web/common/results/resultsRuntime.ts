// The one results view of the main window, bound to the dashboard store (where worker events put
// the clip rows) and to the shell's status lines, confirmation and opener. Like the dashboard
// store it lives for the window's whole life, so History can load results while another page shows.
import { useEffect, useSyncExternalStore } from "react";
import type { ConfirmRequest } from "../ConfirmDialog";
import type { CorrectionFields } from "../corrections";
import { STORAGE_KEYS, readStored } from "../storage";
import { dashboardStore } from "../queue/dashboardRuntime";
import { isMultistreamItem } from "../queue/types";
import { bindEditRender } from "../editRender/editRenderRuntime";
import { hostHas, invoke, openWithDefaultApp, revealInFileManager, type CommandName } from "../../host";
import { ResultsActions } from "./resultsActions";
import type { ConfirmQuestion, PanelState } from "./resultsPanelState";

export interface ResultsBindings {
  showNotice(text: string): void;
  showError(text: string | null): void;
  confirm(question: ConfirmQuestion): Promise<boolean>;
  recordCorrection(fields: CorrectionFields): void;
  showDashboard(): void;
}

const noBindings: ResultsBindings = {
  showNotice: () => {},
  showError: () => {},
  confirm: async () => false,
  recordCorrection: () => {},
  showDashboard: () => {},
};

let bindings = noBindings;
let actions: ResultsActions | null = null;

export function resultsActions(): ResultsActions {
  if (actions) return actions;
  // The dashboard store is looked up on every use: tests and reloads may replace it.
  actions = new ResultsActions({
    invoke,
    rows: () => dashboardStore().clipRows(),
    updateRows: (update) => dashboardStore().updateClipRows(update),
    draft: (key) => dashboardStore().getSnapshot().timingDrafts[key],
    setDraft: (key, draft) => dashboardStore().setTimingDraft(key, draft),
    showNotice: (text) => bindings.showNotice(text),
    showError: (text) => bindings.showError(text),
    confirm: (question) => bindings.confirm(question),
    recordCorrection: (fields) => bindings.recordCorrection(fields),
    reveal: (path) => revealInFileManager(path),
    open: (path) => openWithDefaultApp(path),
    renderOutputDir: () => readStored(STORAGE_KEYS.renderOutputDir, ""),
    showDashboard: () => bindings.showDashboard(),
    hostHas: (command) => hostHas(command as CommandName),
  });
  return actions;
}

export function bindResults(next: ResultsBindings): void {
  bindings = next;
}

/** Forgets the view (tests). */
export function resetResultsRuntime(): void {
  actions = null;
  bindings = noBindings;
}

export function useResultsPanel(): PanelState {
  const view = resultsActions();
  return useSyncExternalStore(view.subscribe, view.getState);
}

/**
 * The main window's side of the results: the shell's status lines, confirmation and corrections,
 * for the window's whole life (the app listens for the Edit Workspace's decisions).
 */
export function useResultsBindings(shell: {
  showNotice(text: string): void;
  showError(text: string | null): void;
  askConfirmation(request: ConfirmRequest): void;
  recordCorrection(fields: CorrectionFields): unknown;
  openPage(page: "dashboard"): void;
}): void {
  bindResults({
    showNotice: shell.showNotice,
    showError: shell.showError,
    confirm: (question) =>
      new Promise<boolean>((resolve) =>
        shell.askConfirmation({ ...question, onConfirm: () => resolve(true), onCancel: () => resolve(false) }),
      ),
    recordCorrection: (fields) => void shell.recordCorrection(fields),
    showDashboard: () => shell.openPage("dashboard"),
  });
  bindEditRender({ showError: shell.showError });
  // The clips of the jobs the restored queue says are done, as at the end of their run.
  useEffect(() => {
    const finished = dashboardStore()
      .engine.getSnapshot()
      .queue.filter((item) => item.status === "completed" && item.metadataPath && !isMultistreamItem(item))
      .map((item) => ({ metadataPath: item.metadataPath!, outputDir: item.outputDir, label: item.label }));
    void resultsActions().restoreFinishedJobs(finished);
  }, []);
}
