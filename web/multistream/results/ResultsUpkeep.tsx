// The multi-stream results' work for the main window's whole life, whichever page shows: the
// store's status lines and settings, the hook queue's finished clips, finished Party Clips,
// clips of finished streams processed on the dashboard, and results re-rendered as single clips
// by the edit-render queue. Renders nothing.
import { useEffect, useRef } from "react";
import { setDashboardMultistreamSink, dashboardStore } from "../../common/queue/dashboardRuntime";
import { isPlainObject } from "../../common/storage";
import { bindEditRender } from "../../common/editRender/editRenderRuntime";
import { useShell } from "../../common/shellContext";
import { hookQueue } from "../hookQueueStore";
import { intakeMergeProgress } from "../eventIntake";
import { multistreamStore } from "../multistreamStore";
import { dashboardResultsEffect, partyClipReady, startResultsFeed } from "./resultsFeed";
import { resultsStore } from "./resultsStore";

export function ResultsUpkeep() {
  const shell = useShell();
  const latest = useRef(shell);
  latest.current = shell;

  useEffect(() => {
    const store = resultsStore();
    store.bind({
      showError: (text) => latest.current.showError(text),
      showNotice: (text) => latest.current.showNotice(text),
      setMergeProgress: (progress, message) =>
        multistreamStore().update((model) => ({ ...model, mergeProgress: progress, mergeMessage: message })),
      settings: () => latest.current.settings,
    });
    // Merge progress belongs to the merge this page runs: a line that arrives after its answer
    // (events and answers travel apart) or from the trim applied before publishing would replace
    // the merge's outcome.
    const stopMerge = latest.current.onHostEvent("multistream-merge-progress", (event) => {
      if (!store.snapshot().merging) return;
      multistreamStore().update((model) => intakeMergeProgress(model, event.payload));
    });
    const stopFeed = startResultsFeed(hookQueue, store);
    const stopParty = latest.current.onHostEvent("multistream-event", (event) => {
      const payload = event.payload;
      if (!isPlainObject(payload) || payload.type !== "party_clip_ready" || !isPlainObject(payload.candidate)) return;
      const candidate = payload.candidate;
      if (typeof candidate.candidate_id !== "string" || !candidate.candidate_id) return;
      const path =
        typeof payload.path === "string" && payload.path ? payload.path : typeof candidate.path === "string" ? candidate.path : "";
      partyClipReady(store, candidate, path);
    });
    bindEditRender({ updateMultistreamResult: (resultId, patch) => store.applyClipRerender(resultId, patch) });
    setDashboardMultistreamSink((effect) =>
      dashboardResultsEffect(store, effect, effect.itemId ? dashboardStore().engine.item(effect.itemId) : undefined),
    );
    return () => {
      stopMerge();
      stopFeed();
      stopParty();
      setDashboardMultistreamSink(null);
      bindEditRender({ updateMultistreamResult: undefined });
    };
  }, []);

  return null;
}
