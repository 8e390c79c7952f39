// Figures the dashboard's panels derive from the engine and the progress state.
import type { EngineSnapshot } from "../common/queue/queueEngine";
import type { ProgressState } from "../common/queue/progressModel";
import { jobEstimate, queueEstimate } from "../common/queue/progressModel";
import { isMultistreamItem, type PrefetchEntry, type QueueItem } from "../common/queue/types";
import { countParts, joinParts, numberedParts, type TextParts } from "../common/textParts";

export const STALL_MS = 15_000;

/** The first running download of a waiting item, while no job id is current. */
export function shownDownload(engine: EngineSnapshot): PrefetchEntry | null {
  if (engine.currentJobId) return null;
  return runningDownload(engine);
}

/** The first running download of a waiting item (also while a job renders). */
export function runningDownload(engine: EngineSnapshot): PrefetchEntry | null {
  for (const entry of Object.values(engine.prefetch)) {
    if (entry.state !== "running") continue;
    const item = engine.queue.find((candidate) => candidate.id === entry.itemId);
    if (item?.status === "waiting") return entry;
  }
  return null;
}

export interface DisplayFigures {
  download: PrefetchEntry | null;
  stage: string;
  progress: number;
  idle: boolean;
  jobEstimate: number | null;
  queueEstimate: number | null;
  waiting: number;
}

export function dashboardItems(queue: QueueItem[]): QueueItem[] {
  return queue.filter((item) => !isMultistreamItem(item));
}

export function displayFigures(engine: EngineSnapshot, progress: ProgressState): DisplayFigures {
  const download = shownDownload(engine);
  const stage = download ? "downloading" : progress.stage;
  const shownProgress = download ? download.progress : progress.jobProgress;
  const idle = !engine.busy && !engine.currentJobId && !download && progress.stage === "validating_url" && progress.jobProgress === 0;
  const waiting = dashboardItems(engine.queue).filter((item) => item.status === "waiting").length;
  return {
    download,
    stage,
    progress: shownProgress,
    idle,
    jobEstimate: jobEstimate(progress, engine.busy),
    queueEstimate: queueEstimate(progress, engine.busy, waiting),
    waiting,
  };
}

/** "Mengunduh 2 video · 1 siap dirender · …" over the downloads of waiting items, as parts. */
export function downloadSummary(engine: EngineSnapshot): TextParts {
  let running = 0;
  let done = 0;
  let failed = 0;
  for (const entry of Object.values(engine.prefetch)) {
    const item = engine.queue.find((candidate) => candidate.id === entry.itemId);
    if (item?.status !== "waiting") continue;
    if (entry.state === "running") running += 1;
    else if (entry.state === "done") done += 1;
    else if (entry.state === "failed") failed += 1;
  }
  return joinParts(
    [
      running > 0 ? ["Mengunduh", " ", ...countParts(running, "video")] : [],
      done > 0 ? countParts(done, "siap dirender") : [],
      failed > 0 ? countParts(failed, "gagal diunduh") : [],
      engine.downloadStatus ? numberedParts(engine.downloadStatus) : [],
    ],
    " · ",
  );
}
