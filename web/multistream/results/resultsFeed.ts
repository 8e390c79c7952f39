// How the multi-stream results are fed: finished hook clips (with the seen set and the history
// entries), the records of unfinished hook items, finished Party Clips, and the clips of
// finished streams processed as videos on the dashboard.
import { STORAGE_KEYS, readStored, storeNow } from "../../common/storage";
import { addHistoryRecord } from "../../common/historyStore";
import type { HistoryRecord } from "../../common/queue/workerEventTypes";
import type { QueueItem } from "../../common/queue/types";
import type { HookQueueItem, HookQueueView } from "../hookQueueRules";
import {
  collectHookResults,
  finishedLiveResult,
  hookResult,
  partyResult,
  pendingHookResults,
  withJobMetadata,
  type FinishedLiveJob,
} from "./resultSources";
import type { ResultsStore } from "./resultsStore";

interface HookSource {
  current(): HookQueueView;
  subscribe(listener: () => void): () => void;
}

const folderOf = (path: string) => {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return cut > 0 ? path.slice(0, cut) : "";
};

export function hookHistoryRecord(item: HookQueueItem): HistoryRecord {
  const output = item.output_path ?? "";
  const thumbnail = item.clip?.thumbnail_path;
  return {
    id: `hook-${item.id}`,
    label: item.output_name ?? "",
    status: "completed",
    finishedAt: new Date(item.updated_at ?? 0).toISOString(),
    outputDir: item.output_dir || folderOf(output) || undefined,
    metadataPath: item.metadata_path || undefined,
    ...(thumbnail ? { thumbnail } : {}),
    source: "local",
    sourcePath: item.source_path || undefined,
    aspect: "",
    kind: "multistream",
  };
}

/**
 * Follows the hook-queue store for the window's life: READY items become records once (the seen
 * set remembers the last 500 handed over), unfinished items are shown as derived records.
 */
export function startResultsFeed(
  hooks: HookSource,
  results: ResultsStore,
  addHistory: (record: HistoryRecord) => void = addHistoryRecord,
): () => void {
  let lastKey: string | null = null;
  let lastItems: unknown = null;
  const step = () => {
    const view = hooks.current();
    if (view.items !== lastItems) {
      lastItems = view.items;
      results.setPending(pendingHookResults(view));
    }
    const collected = collectHookResults(view, lastKey, readStored<unknown>(STORAGE_KEYS.hookResultsSeen, []));
    lastKey = view.ready ? collected.key : lastKey;
    if (!collected.seen) return;
    storeNow(STORAGE_KEYS.hookResultsSeen, collected.seen); // a failed write is ignored
    for (const item of collected.items) addHistory(hookHistoryRecord(item));
    // Newest in front: the items come oldest first.
    results.addNew(collected.items.map(hookResult).reverse());
  };
  step();
  return hooks.subscribe(step);
}

/** A finished Party Clip. */
export function partyClipReady(results: ResultsStore, candidate: Record<string, unknown>, path: string, now = new Date()): void {
  if (!path) return;
  results.putFront(partyResult(candidate, path, now));
}

/** A dashboard job's effect for the results (only items of finished streams add records). */
export function dashboardResultsEffect(
  results: ResultsStore,
  effect: { action: string; itemId?: string; data: Record<string, unknown> },
  item: QueueItem | undefined,
  now = new Date(),
): void {
  if (effect.action === "clipReady" && item && item.id.startsWith("finished-live-")) {
    const jobId = typeof effect.data.job_id === "string" ? effect.data.job_id : item.id;
    const job: FinishedLiveJob = {
      label: item.label,
      outputName: item.outputName,
      outputGroup: item.outputGroup,
      singleClip: Number((item.options as Record<string, unknown> | undefined)?.clip_count) === 1,
      sourcePath: item.sourcePath,
      metadataPath: item.metadataPath,
    };
    results.putFront(finishedLiveResult(jobId, job, effect.data, now));
    return;
  }
  if (effect.action === "highlightMetadata") {
    const jobId = effect.data.jobId;
    const metadataPath = effect.data.metadataPath;
    if (typeof jobId !== "string" || !jobId || typeof metadataPath !== "string" || !metadataPath) return;
    results.updateList((list) => withJobMetadata(list, jobId, metadataPath, item?.sourcePath));
  }
}
