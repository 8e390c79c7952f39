// The Edit Workspace decisions the main window acts on, for the window's whole life: each page's
// handlers gathered here, so that no page needs to know another.
import { useEffect, useRef } from "react";
import { listenForDecisions } from "../../common/editorLaunch";
import { decodeClipRenderArgs, encodeClipRenderArgs } from "../../common/editRender/clipRenderArgs";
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
        "edit-workspace-submit": (payload) => {
          // Checked by the decision's rule already: a submission that does not decode never gets here.
          const render = decodeClipRenderArgs(payload.args);
          if (render) enqueueEditRender(String(payload.clip_key), encodeClipRenderArgs(render), notify);
        },
        "edit-workspace-restore-version": (payload) => {
          const key = String(payload.clip_key ?? "");
          const row = resultsActions()
            .rows()
            .find((candidate) => clipKey(candidate) === key);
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
