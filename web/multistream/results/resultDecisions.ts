// The Edit Workspace's decisions on multi-stream results, as the main window carries them out.
import type { DecisionHandlers } from "../../common/editorLaunch";
import type { MultiStreamResult } from "./resultRecords";
import { resultsStore } from "./resultsStore";

/**
 * What the main window does with the Edit Workspace's decisions on multi-stream results (heard by
 * the window's one decision listener).
 */
export function resultDecisionHandlers(): DecisionHandlers {
  return {
    "edit-workspace-multistream-trim": (p) =>
      resultsStore().trim(String(p.result_id), p.field === "end" ? "end" : "start", Number(p.seconds)),
    "edit-workspace-multistream-split": (p) => resultsStore().split(String(p.result_id), Number(p.at_seconds)),
    "edit-workspace-multistream-subtitle": (p) => {
      const record = resultsStore().record(String((p.result as MultiStreamResult).id));
      if (record) void resultsStore().editSubtitle(record, String(p.text).trim());
    },
    "edit-workspace-multistream-settings": (p) => resultsStore().updateSettings(String(p.result_id), p.patch as Partial<MultiStreamResult>),
    "edit-workspace-multistream-render-project": (p) => {
      const id = String((p.result as MultiStreamResult).id);
      const record = resultsStore().record(id);
      if (record) void resultsStore().rerenderProject({ ...record, project: (p.result as MultiStreamResult).project });
    },
  };
}
