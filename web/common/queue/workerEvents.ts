// One worker event applied to the dashboard's view: the progress state and the clip rows change
// here; everything that reaches further (queue items, downloads, notifications, the face-identity
// decision, the final-event hand-over) comes back as effects for the store to carry out. The
// step order matters: a final event is handed over last, after the item and history changes.
import { isKnownStage } from "./formats";
import { appendActivity, clampPercent, enterStage, risingPercent, stageEstimateFrom, SAMPLE_LIMIT } from "./progressModel";
import { isFinalEvent, isMultistreamItem, type PrefetchEntry, type WorkerEvent } from "./types";
import { applyClipRowEvent } from "./clipRowEvents";
import { isNumeric, numberOr, text } from "./eventFields";
import { applyFinalEvent, applyHighlightEvent } from "./finalEvents";
import type { Effect, EventContext, EventFacts, EventViewState } from "./workerEventTypes";

/** A clip the rows already hold as finished (a replayed "clip_ready"). */
function repeatClip(view: EventViewState, event: WorkerEvent, jobId: string): boolean {
  return view.clipRows.some((row) => row.job_id === jobId && row.clip === Number(event.clip) && row.stage === "completed");
}

export function reduceWorkerEvent(
  view: EventViewState,
  event: WorkerEvent,
  ctx: EventContext,
): { view: EventViewState; effects: Effect[] } {
  const effects: Effect[] = [];
  const jobId = text(event.job_id);
  const item = ctx.item;
  const multistream = item ? isMultistreamItem(item) : false;
  let progress = view.progress;
  let clipRows = view.clipRows;

  // 1. Download figures of the prefetch lane (the job id is the resume key).
  if (event.type === "prefetch_progress") {
    const patch: Partial<PrefetchEntry> = { updatedAt: ctx.now };
    if (event.progress !== undefined && event.progress !== null) patch.progress = clampPercent(event.progress);
    if (isNumeric(event.speed_bps)) patch.speed = Number(event.speed_bps);
    if (isNumeric(event.downloaded_bytes)) patch.downloaded = Number(event.downloaded_bytes);
    if (isNumeric(event.total_bytes)) patch.total = Number(event.total_bytes);
    if (isNumeric(event.eta)) patch.eta = Number(event.eta);
    if (text(event.message)) patch.message = text(event.message);
    effects.push({ kind: "prefetch", resumeKey: jobId, patch });
    return { view, effects };
  }
  // 2. Smart Layout runs beside the job.
  if (event.type === "smart_layout_progress") {
    progress = { ...progress, smartLayoutProgress: clampPercent(event.progress) };
    if (text(event.message)) progress.smartLayoutMessage = text(event.message);
    return { view: { progress, clipRows }, effects };
  }
  // 3. The face-identity question.
  if (event.type === "analysis_decision_required") {
    if (event.decision_id !== undefined && event.decision_id !== null && event.decision_id !== "") {
      effects.push({ kind: "decision", event });
    }
    return { view, effects };
  }

  const highlightJob = ctx.highlightItemId !== undefined;
  const final = isFinalEvent(event);
  const repeat = final && ctx.finalSeen;
  const facts: EventFacts = { jobId, item, multistream, highlightJob, final, repeat };

  // 4. Stage, progress and message of any other event.
  if (typeof event.stage === "string" && event.stage) progress = enterStage(progress, event.stage, ctx.now);
  // The job's figure weighs the stage's own percent into one rising figure (a new job starts anew).
  if (event.progress !== undefined) {
    const sameJob = progress.progressJobId === jobId;
    progress = {
      ...progress,
      jobProgress: risingPercent(sameJob ? progress.jobProgress : 0, progress.stage, event.progress),
      progressJobId: jobId,
    };
  }
  if (text(event.message)) progress = { ...progress, activityMessage: text(event.message) };

  // 5. Stage progress with its samples and estimate.
  if (event.type === "job_progress" && typeof event.stage === "string" && event.progress !== undefined) {
    const p = clampPercent(event.progress);
    if (isKnownStage(event.stage)) {
      const stage = event.stage;
      const samples = [...(progress.stageSamples[stage] ?? []), { at: ctx.now, progress: p }].slice(-SAMPLE_LIMIT);
      progress = {
        ...progress,
        stageProgress: { ...progress.stageProgress, [stage]: p },
        stageSamples: { ...progress.stageSamples, [stage]: samples },
        stageEstimate: stageEstimateFrom(samples),
      };
    }
    if (item && !highlightJob && multistream) {
      const overall = risingPercent(item.status === "running" ? item.progress : 0, event.stage, numberOr(event.progress, 0));
      effects.push({ kind: "item", id: item.id, patch: { progress: overall } });
      effects.push({
        kind: "multistream",
        action: "pendingProgress",
        itemId: item.id,
        data: { progress: overall, text: text(event.message) || text(event.stage) || "Merender" },
      });
    }
  }
  // The card of a dashboard job shows the job's one figure, the one the header and the lane show.
  if (event.progress !== undefined && item && !highlightJob && !multistream && !final && progress.progressJobId === jobId) {
    if (item.progress !== progress.jobProgress) effects.push({ kind: "item", id: item.id, patch: { progress: progress.jobProgress } });
  }
  // 6. Activity lines.
  if (event.type === "activity" && text(event.message)) {
    progress = { ...progress, activityLines: appendActivity(progress.activityLines, text(event.message)) };
  }
  // 7. The source is known.
  if (event.type === "source_ready" && text(event.source_path)) {
    const sourcePath = text(event.source_path);
    const info: Record<string, unknown> = { sourcePath };
    if (isNumeric(event.source_width)) info.sourceWidth = Number(event.source_width);
    if (isNumeric(event.source_height)) info.sourceHeight = Number(event.source_height);
    if (text(event.source_quality)) info.sourceQuality = text(event.source_quality);
    const title = text(event.title);
    if (title) {
      progress = { ...progress, jobTitle: title };
      if (item) effects.push({ kind: "item", id: item.id, patch: { ...info, label: title } });
      if (!multistream) clipRows = clipRows.map((row) => (row.job_id === jobId ? { ...row, job_label: title } : row));
    } else if (item) {
      effects.push({ kind: "item", id: item.id, patch: info });
    }
    if (jobId) effects.push({ kind: "rememberSource", jobId, path: sourcePath });
    progress = {
      ...progress,
      sourceLocation: { path: sourcePath, temporary: event.temporary !== false, available: true },
      sourceDuration: numberOr(event.duration, 0),
    };
    if (isNumeric(event.source_width) && isNumeric(event.source_height)) {
      progress.sourceQuality = {
        width: Number(event.source_width),
        height: Number(event.source_height),
        quality: text(event.source_quality) || "source",
      };
    }
  }
  // 8. Download figures of the job's own download stage.
  if (event.stage === "downloading") {
    progress = {
      ...progress,
      lastDownloadingAt: ctx.now,
      download: {
        speed: numberOr(event.speed_bps, 0),
        downloaded: numberOr(event.downloaded_bytes, 0),
        total: numberOr(event.total_bytes, 0),
        eta: numberOr(event.eta, 0),
      },
    };
  }
  // 9. The result's metadata file.
  if (event.type === "metadata_ready" && text(event.metadata_path)) {
    const metadataPath = text(event.metadata_path);
    if (!multistream) {
      progress = { ...progress, metadataPath };
      clipRows = clipRows.map((row) => (row.job_id === jobId ? { ...row, job_metadata_path: metadataPath } : row));
    }
    effects.push({ kind: "multistream", action: "highlightMetadata", data: { jobId, metadataPath } });
  }
  // 10-12. Clip rows.
  clipRows = applyClipRowEvent({ progress, clipRows, effects }, event, facts);
  // 13. The highlight compilation of a queue item.
  applyHighlightEvent(effects, event, ctx, facts);
  // 14. The result folder of a finished clip job.
  if (event.type === "job_completed") {
    if (!highlightJob && !multistream) {
      const outputDir = text(event.output_dir);
      progress = { ...progress, resultFolder: outputDir, metadataPath: text(event.metadata_path) };
      clipRows = clipRows.map((row) => (row.job_id === jobId ? { ...row, job_output_dir: outputDir } : row));
    }
    const all = { ...progress.stageProgress };
    for (const stage of Object.keys(all) as (keyof typeof all)[]) all[stage] = 100;
    progress = { ...progress, jobProgress: 100, stageProgress: all };
  }
  // 15. The end of a clip job.
  if (!highlightJob && event.type === "job_failed") {
    progress = { ...enterStage(progress, "failed", ctx.now), activityMessage: text(event.message) || "Proses gagal." };
  }
  if (!highlightJob && event.type === "job_cancelled") {
    progress = { ...enterStage(progress, "cancelled", ctx.now), activityMessage: "Job dibatalkan." };
    // A cancelled job leaves no clips: its unfinished tiles would wait for ever, and the hidden
    // partial folder its finished ones were written to is cleaned away.
    if (jobId) clipRows = clipRows.filter((row) => row.job_id !== jobId);
  }
  // 16. The first final event of a job: item, averages, history, notification, hand-over.
  progress = applyFinalEvent({ progress, clipRows, effects }, event, ctx, facts);
  // 17. Warnings join the activity lines, and stay with the item for its finished card.
  if (event.type === "warning") {
    const message = text(event.message) || "Fallback aktif.";
    progress = { ...progress, activityLines: appendActivity(progress.activityLines, message) };
    if (item && !highlightJob && !(item.warnings ?? []).includes(message)) {
      effects.push({ kind: "item", id: item.id, patch: { warnings: [...(item.warnings ?? []), message] } });
    }
  }
  // 18. What the item's last job found: a new job starts anew, each clip counts.
  if (item && !highlightJob) {
    if (event.type === "job_started") {
      effects.push({ kind: "item", id: item.id, patch: { warnings: undefined, clipsReady: undefined, clipsScored: undefined } });
    } else if (event.type === "clip_ready" && !repeatClip(view, event, jobId)) {
      const scored = numberOr(event.score, 0) > 0 ? 1 : 0;
      effects.push({
        kind: "item",
        id: item.id,
        patch: { clipsReady: (item.clipsReady ?? 0) + 1, clipsScored: (item.clipsScored ?? 0) + scored },
      });
    }
  }
  return { view: { progress, clipRows }, effects };
}
