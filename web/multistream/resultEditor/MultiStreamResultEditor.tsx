// The editor of one multi-stream result in an Edit Workspace window: the results page's result
// dialog, never merging here, whose operations become decision events for the main window (which
// owns the results list). Trims, settings and the subtitle also change the shown copy at once;
// a split or a project re-render ends the editing, so the window closes after sending it. A send
// that fails shows why, with "Coba Lagi" (the same send again) and "Tutup tanpa mengirim".
import { useMemo, useState } from "react";
import { ModalLayerProvider } from "../../common/modal";
import { emit } from "../../host";
import { ResultDialog, type ResultEditActions } from "../results/ResultDialog";
import { trimResult, withMergeSettings } from "../results/resultEdits";
import type { MultiStreamResult } from "../results/resultRecords";
import { sendFailureText } from "../../common/editorLaunch";
import "./multistreamEditor.css";

export const MULTISTREAM_EVENTS = {
  trim: "edit-workspace-multistream-trim",
  split: "edit-workspace-multistream-split",
  subtitle: "edit-workspace-multistream-subtitle",
  settings: "edit-workspace-multistream-settings",
  renderProject: "edit-workspace-multistream-render-project",
} as const;

export const SEND_LABELS = {
  trim: "Perubahan trim Multi Stream",
  split: "Split Multi Stream",
  subtitle: "Perubahan subtitle Multi Stream",
  settings: "Perubahan pengaturan Multi Stream",
  renderProject: "Render Ulang Project",
} as const;

export interface MultiStreamResultEditorProps {
  editorId: string;
  result: MultiStreamResult;
  onClose(): void;
  /** The shell's broadcast emit (tests may give their own). */
  send?(event: string, payload: Record<string, unknown>): Promise<void>;
}

type Failure = { title: string; detail: string; retry(): void };

export function MultiStreamResultEditor({ editorId, result, onClose, send = emit }: MultiStreamResultEditorProps) {
  const [shown, setShown] = useState<MultiStreamResult>(result);
  const [failure, setFailure] = useState<Failure | null>(null);

  const actions = useMemo<ResultEditActions>(() => {
    // Each send runs under its label; the last one that failed is kept as the retry.
    const deliver = async (label: string, event: string, payload: Record<string, unknown>, thenClose: boolean): Promise<void> => {
      setFailure(null);
      try {
        await send(event, { editor_id: editorId, ...payload });
        if (thenClose) onClose();
      } catch (error) {
        setFailure({ ...sendFailureText(error, label), retry: () => void deliver(label, event, payload, thenClose) });
      }
    };
    return {
      trim: (id, field, seconds) => {
        setShown((current) => trimResult(current, field, seconds));
        void deliver(SEND_LABELS.trim, MULTISTREAM_EVENTS.trim, { result_id: id, field, seconds }, false);
      },
      split: (id, at) => void deliver(SEND_LABELS.split, MULTISTREAM_EVENTS.split, { result_id: id, at_seconds: at }, true),
      updateSettings: (id, patch) => {
        setShown((current) => withMergeSettings(current, patch));
        void deliver(SEND_LABELS.settings, MULTISTREAM_EVENTS.settings, { result_id: id, patch }, false);
      },
      editSubtitle: async (record, text) => {
        const edited = { ...record, text };
        setShown((current) => ({ ...current, text }));
        await deliver(SEND_LABELS.subtitle, MULTISTREAM_EVENTS.subtitle, { result: edited, text }, false);
      },
      rerenderProject: async (record) => {
        await deliver(SEND_LABELS.renderProject, MULTISTREAM_EVENTS.renderProject, { result: record }, true);
      },
    };
  }, [editorId, onClose, send]);

  return (
    <ModalLayerProvider>
      <div className="ms-editor-window" data-multistream-editor={shown.id}>
        <ResultDialog record={shown} store={actions} merging={false} onClose={onClose} />
        {failure && (
          <div className="ew-box ms-editor-send-failure" role="alert">
            <strong>{failure.title}</strong>
            <p>{failure.detail}</p>
            <button type="button" onClick={failure.retry}>
              Coba Lagi
            </button>
            <button type="button" className="ew-quiet" onClick={onClose}>
              Tutup tanpa mengirim
            </button>
          </div>
        )}
      </div>
    </ModalLayerProvider>
  );
}
