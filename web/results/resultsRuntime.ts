// The one results view of the main window, bound to the dashboard store (where worker events put
// the clip rows) and to the shell's status lines, confirmation and opener. Like the dashboard
// store it lives for the window's whole life, so History can load results while another page shows.
import { useEffect, useSyncExternalStore } from "react";
import type { ConfirmRequest } from "../common/ConfirmDialog";
import type { CorrectionFields } from "../common/corrections";
import { STORAGE_KEYS, readStored } from "../common/storage";
import { dashboardStore } from "../dashboard/dashboardRuntime";
import { isMultistreamItem } from "../dashboard/types";
import { listenForDecisions } from "../editor/protocol";
import { partyDiscardDecision, partyRenderDecision } from "../multistream/parties/partyDecisions";
import { bindEditRender, enqueueEditRender } from "../editor/render/editRenderRuntime";
import { resultDecisionHandlers } from "../multistream/results/resultDecisions";
import { hostHas, invoke, openWithDefaultApp, revealInFileManager, type CommandName } from "../host";
import { clipKey } from "./clipRows";
import { rerunHighlight } from "./highlightRerun";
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
 * and the Edit Workspace decisions this build acts on, for the window's whole life.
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
  useEffect(
    () =>
      listenForDecisions({
        "edit-workspace-submit": (payload) =>
          enqueueEditRender(String(payload.clip_key), payload.args as Record<string, unknown>, (text) => bindings.showNotice(text)),
        "edit-workspace-restore-version": (payload) => {
          const key = String(payload.clip_key ?? "");
          const row = resultsActions().rows().find((candidate) => clipKey(candidate) === key);
          if (row) void resultsActions().restoreClipVersion(row, String(payload.version_path));
        },
        "edit-workspace-highlight-render": (payload) => rerunHighlight(dashboardStore().engine, payload, (text) => bindings.showNotice(text)),
        "edit-workspace-party-render": partyRenderDecision,
        "edit-workspace-party-discard": partyDiscardDecision,
        ...resultDecisionHandlers(),
      }),
    [],
  );
}
