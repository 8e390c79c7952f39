// The main window's one edit-render queue, bound to the host, the dashboard's clip results, the
// editor drafts and the shell's error line; and the React view of its states.
import { useSyncExternalStore } from "react";
import { dashboardStore } from "../queue/dashboardRuntime";
import { invoke } from "../../host";
import { clipKey, keepJobFields } from "../clipRows";
import { removeDraft } from "../storage";
import { EditRenderQueue, type EditRenderState } from "./editRenderQueue";

export interface EditRenderBindings {
  showError(text: string): void;
  updateMultistreamResult?(resultId: string, patch: Record<string, unknown>): void;
}

let bindings: EditRenderBindings = { showError: () => {} };
let queue: EditRenderQueue | null = null;

export function editRenderQueue(): EditRenderQueue {
  return (queue ??= new EditRenderQueue({
    invoke: (command, args) => invoke(command, args as never),
    removeDraft,
    replaceClip: (key, answer) => {
      const store = dashboardStore();
      store.updateClipRows((rows) =>
        rows.map((row) =>
          clipKey(row) === key ? { ...keepJobFields(row, answer), stage: "completed", progress: 100, review_status: "pending" } : row,
        ),
      );
      // The clip's Smart Timing starts from its new range: the old one would undo the trim.
      const start = Number(answer.start);
      const end = Number(answer.end);
      if (answer.start !== undefined && answer.end !== undefined && Number.isFinite(start) && Number.isFinite(end)) {
        store.setTimingDraft(key, { start, end });
      }
    },
    updateMultistreamResult: (resultId, patch) => bindings.updateMultistreamResult?.(resultId, patch),
    showError: (text) => bindings.showError(text),
    later: (run, ms) => void window.setTimeout(run, ms),
  }));
}

/**
 * The main window's status line and (when present) the multi-stream results; each binding is
 * given by its own owner, so a call replaces only the members it names.
 */
export function bindEditRender(next: Partial<EditRenderBindings>): void {
  bindings = { ...bindings, ...next };
}

/** Forgets the queue (tests). */
export function resetEditRenderRuntime(): void {
  queue = null;
  bindings = { showError: () => {} };
}

export function useEditRenderStates(): Readonly<Record<string, EditRenderState>> {
  const q = editRenderQueue();
  return useSyncExternalStore(q.subscribe, q.getStates);
}

export const QUEUED_NOTICE = "Render ulang masuk antrean. Progres tampil di kartu klip.";

/** An editor's submission reaching the main window: queue the clip's render and say so. */
export function enqueueEditRender(key: string, args: Record<string, unknown>, showNotice: (text: string) => void): void {
  editRenderQueue().enqueue(key, args);
  showNotice(QUEUED_NOTICE);
}
