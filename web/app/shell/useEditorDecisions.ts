// The Edit Workspace decisions the main window acts on, for the window's whole life: each page's
// handlers gathered here, so that no page needs to know another.
import { useEffect, useRef } from "react";
import { listenForDecisions } from "../../common/editorLaunch";
import { enqueueEditRender } from "../../common/editRender/editRenderRuntime";
import { clipKey } from "../../common/clipRows";
import { dashboardStore } from "../../common/queue/dashboardRuntime";
import { resultsActions } from "../../common/results/resultsRuntime";
import { rerunHighlight } from "../../common/results/highlightRerun";
import { partyDiscardDecision, partyRenderDecision } from "../../multistream/parties/partyDecisions";
import { resultDecisionHandlers } from "../../multistream/results/resultDecisions";

export function useEditorDecisions(showNotice: (text: string) => void): void {
  // The status line of the latest render, whenever the decision arrives.
  const latestNotice = useRef(showNotice);
  latestNotice.current = showNotice;
  const notify = (text: string) => latestNotice.current(text);
  useEffect(
    () =>
      listenForDecisions({
        "edit-workspace-submit": (payload) =>
          enqueueEditRender(String(payload.clip_key), payload.args as Record<string, unknown>, notify),
        "edit-workspace-restore-version": (payload) => {
          const key = String(payload.clip_key ?? "");
          const row = resultsActions().rows().find((candidate) => clipKey(candidate) === key);
          if (row) void resultsActions().restoreClipVersion(row, String(payload.version_path));
        },
        "edit-workspace-highlight-render": (payload) => rerunHighlight(dashboardStore().engine, payload, notify),
        "edit-workspace-party-render": partyRenderDecision,
        "edit-workspace-party-discard": partyDiscardDecision,
        ...resultDecisionHandlers(),
      }),
    [],
  );
}
