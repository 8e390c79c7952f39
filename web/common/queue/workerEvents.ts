// One worker event applied to the dashboard's view: the progress state and the clip rows change
// here; everything that reaches further (queue items, downloads, notifications, the face-identity
// decision, the final-event hand-over) comes back as effects for the store to carry out. The
// step order matters: a final event is handed over last, after the item and history changes.
import { aspectLabel, isKnownStage, formatClipTime } from "./formats";
import {
  appendActivity,
  clampPercent,
  enterStage,
  stageEstimateFrom,
  SAMPLE_LIMIT,
  type ProgressState,
} from "./progressModel";
import { isFinalEvent, isMultistreamItem, type PrefetchEntry, type QueueItem, type WorkerEvent } from "./types";
import { highlightDraftKey } from "../storage";

/** One clip of the dashboard's result list. */
export interface ClipRow {
  job_id: string;
  clip: number;
  total_clips: number;
  stage: string;
  progress: number;
  message: string;
  job_label: string;
  job_metadata_path?: string;
  job_output_dir?: string;
  error?: string;
  review_status?: string;
  [field: string]: unknown;
}

export interface EventViewState {
  progress: ProgressState;
  clipRows: ClipRow[];
}

export interface EventContext {
  now: number;
  /** The job's queue item (the live item, else the copy kept for the job). */
  item?: QueueItem;
  /** When the job is an item's highlight compilation: that item (absent when it is gone). */
  highlightItemId?: string;
  highlightItem?: QueueItem;
  /** A final event of this job was handed over before (this one is a repeat). */
  finalSeen: boolean;
}

/** One ended clip job as the History page keeps it. */
export interface HistoryRecord {
  id: string;
  label: string;
  status: "completed" | "failed" | "cancelled";
  finishedAt: string;
  outputDir?: string;
  metadataPath?: string;
  error?: string;
  thumbnail?: string;
  source: "url" | "local";
  sourcePath?: string;
  aspect: string;
  kind: "clip" | "multistream";
}

export type Effect =
  | { kind: "prefetch"; resumeKey: string; patch: Partial<PrefetchEntry> }
  | { kind: "decision"; event: WorkerEvent }
  | { kind: "closeDecision"; jobId: string }
  | { kind: "item"; id: string; patch: Partial<QueueItem> & Record<string, unknown> }
  | { kind: "rememberSource"; jobId: string; path: string }
  | { kind: "timingDraft"; clipKey: string; start: number; end: number }
  | { kind: "removeStored"; key: string }
  | { kind: "highlightRow"; itemId: string; event: WorkerEvent }
  | { kind: "notice"; text: string }
  | { kind: "notify"; title: string; message: string }
  | { kind: "history"; record: HistoryRecord }
  | { kind: "multistream"; action: string; itemId?: string; data: Record<string, unknown> }
  | { kind: "deliverFinal"; jobId: string; event: WorkerEvent }
  | { kind: "dropHighlightJob"; jobId: string };

const CLIP_FIELDS = [
  "path",
  "duration",
  "start",
  "peak",
  "end",
  "auto_start",
  "auto_end",
  "boundary_confidence",
  "quality_score",
  "moment_id",
  "timing_mode",
  "timing_reasons",
  "score",
  "trending_potential_score",
  "trending_reasons",
  "review_status",
  "thumbnail_path",
  "text",
  "render_encoder",
  "render_hardware",
  "render_pipeline",
  "render_backends",
  "ai_review",
  "narration_review",
] as const;

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

function numberOr(value: unknown, fallback: number): number {
  const n = Number(value);
  return value !== undefined && value !== null && value !== "" && Number.isFinite(n) ? n : fallback;
}

function isNumeric(value: unknown): boolean {
  return value !== undefined && value !== null && value !== "" && Number.isFinite(Number(value));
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

  // 4. Stage, progress and message of any other event.
  if (typeof event.stage === "string" && event.stage) progress = enterStage(progress, event.stage, ctx.now);
  if (event.progress !== undefined) progress = { ...progress, jobProgress: clampPercent(event.progress) };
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
    if (item && !highlightJob) {
      effects.push({ kind: "item", id: item.id, patch: { progress: numberOr(event.progress, 0) } });
      if (multistream) {
        effects.push({
          kind: "multistream",
          action: "pendingProgress",
          itemId: item.id,
          data: { progress: numberOr(event.progress, 0), text: text(event.message) || text(event.stage) || "Merender" },
        });
      }
    }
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
  // 10. Clip rows appear with the first progress of any clip.
  if (event.type === "clip_progress" && isNumeric(event.clip) && isNumeric(event.total_clips) && !multistream) {
    const clip = Number(event.clip);
    const total = Number(event.total_clips);
    const values = {
      stage: text(event.stage) || "rendering",
      progress: numberOr(event.progress, 0),
      message: text(event.message) || "Processing",
    };
    if (clipRows.some((row) => row.job_id === jobId && row.clip === clip)) {
      clipRows = clipRows.map((row) => (row.job_id === jobId && row.clip === clip ? { ...row, ...values } : row));
    } else {
      const label = item?.label ?? progress.jobTitle;
      const added: ClipRow[] = [];
      for (let n = 1; n <= total; n += 1) {
        if (clipRows.some((row) => row.job_id === jobId && row.clip === n)) continue;
        const rowValues = n === clip ? values : { stage: "waiting", progress: 0, message: "Menunggu" };
        added.push({ job_id: jobId, clip: n, total_clips: total, job_label: label, ...rowValues });
      }
      clipRows = [...clipRows, ...added];
    }
  }
  // 11. A finished clip.
  if (event.type === "clip_ready" && isNumeric(event.clip) && text(event.path)) {
    const clip = Number(event.clip);
    if (!multistream) {
      const fields: Record<string, unknown> = {};
      for (const name of CLIP_FIELDS) if (event[name] !== undefined) fields[name] = event[name];
      if (fields.review_status === undefined || fields.review_status === null) fields.review_status = "pending";
      const done = { stage: "completed", progress: 100, message: "Ready", ...fields };
      if (clipRows.some((row) => row.job_id === jobId && row.clip === clip)) {
        clipRows = clipRows.map((row) => (row.job_id === jobId && row.clip === clip ? { ...row, ...done } : row));
      } else {
        const total = numberOr(event.total_clips, clip);
        clipRows = [
          ...clipRows,
          { job_id: jobId, clip, total_clips: total, job_label: item?.label ?? progress.jobTitle, ...done } as ClipRow,
        ];
      }
      if (isNumeric(event.start) && isNumeric(event.end)) {
        effects.push({ kind: "timingDraft", clipKey: `${jobId}:${clip}`, start: Number(event.start), end: Number(event.end) });
      }
    }
    if (item && item.id.startsWith("finished-live-")) {
      effects.push({ kind: "multistream", action: "clipReady", itemId: item.id, data: { ...event } });
    }
  }
  // 12. A failed clip.
  if (event.type === "clip_failed" && isNumeric(event.clip) && !multistream) {
    const clip = Number(event.clip);
    clipRows = clipRows.map((row) =>
      row.job_id === jobId && row.clip === clip ? { ...row, stage: "failed", message: "Failed", error: text(event.message) } : row,
    );
  }
  // 13. The highlight compilation of a queue item.
  if (highlightJob && !repeat) {
    const id = ctx.highlightItemId!;
    if (event.type === "job_progress") {
      effects.push({ kind: "item", id, patch: { highlightStatus: "running", highlightProgress: clampPercent(event.progress) } });
    } else if (event.type === "job_completed") {
      effects.push({
        kind: "item",
        id,
        patch: {
          highlightStatus: "completed",
          highlightProgress: 100,
          highlightPath: text(event.path) || undefined,
          highlightDuration: isNumeric(event.duration) ? Number(event.duration) : undefined,
          highlightThumbnail: text(event.thumbnail_path) || undefined,
          highlightMetadataPath: text(event.metadata_path) || undefined,
          highlightSegments: event.segment_mapping,
          highlightError: undefined,
        },
      });
      if (text(event.path)) {
        effects.push({ kind: "removeStored", key: highlightDraftKey(`highlight-${id}`) });
        effects.push({ kind: "highlightRow", itemId: id, event });
        if (event.below_target_minimum) {
          const label = ctx.highlightItem?.label ?? "Video";
          effects.push({
            kind: "notice",
            text:
              `Highlight "${label}" selesai (${formatClipTime(numberOr(event.duration, 0))}), di bawah target minimum ` +
              `${formatClipTime(numberOr(event.target_minimum_seconds, 0))} karena rekaman tidak punya cukup momen menonjol tambahan.`,
          });
        }
      }
    } else if (event.type === "job_failed") {
      effects.push({ kind: "item", id, patch: { highlightStatus: "failed", highlightError: text(event.message) || "Highlight gagal." } });
    } else if (event.type === "job_cancelled") {
      effects.push({ kind: "item", id, patch: { highlightStatus: "cancelled", highlightError: "Highlight dibatalkan." } });
    }
  }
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
  }
  // 16. The first final event of a job: item, averages, history, notification, hand-over.
  if (final && jobId) {
    effects.push({ kind: "closeDecision", jobId });
    if (!repeat) {
      const completed = event.type === "job_completed";
      if (completed && progress.jobStartedAt !== null && ctx.now - progress.jobStartedAt > 1000) {
        const seconds = (ctx.now - progress.jobStartedAt) / 1000;
        progress = {
          ...progress,
          jobDurations: { total: progress.jobDurations.total + seconds, count: progress.jobDurations.count + 1 },
        };
      }
      if (item && !highlightJob) {
        const status = completed ? "completed" : event.type === "job_failed" ? "failed" : "cancelled";
        const patch: Partial<QueueItem> & Record<string, unknown> = { status };
        if (completed) patch.progress = 100;
        if (text(event.output_dir)) patch.outputDir = text(event.output_dir);
        if (text(event.metadata_path)) patch.metadataPath = text(event.metadata_path);
        if (status === "failed") patch.error = text(event.message);
        effects.push({ kind: "item", id: item.id, patch });
        if (!completed && multistream) {
          effects.push({
            kind: "multistream",
            action: "pendingEnded",
            itemId: item.id,
            data: { text: event.type === "job_cancelled" ? "Render dibatalkan." : text(event.message) || "Render gagal." },
          });
        }
        effects.push({
          kind: "history",
          record: {
            id: `${item.id}-${ctx.now}`,
            label: item.label,
            status,
            finishedAt: new Date(ctx.now).toISOString(),
            outputDir: text(event.output_dir) || undefined,
            metadataPath: text(event.metadata_path) || undefined,
            error: status === "failed" ? text(event.message) : undefined,
            thumbnail: item.thumbnail,
            source: item.source,
            sourcePath: item.sourcePath ?? (item.source === "local" ? item.value : undefined),
            aspect: aspectLabel(item.options.output_preset),
            kind: "clip",
          },
        });
      }
      if (event.type !== "job_cancelled") {
        const label = (highlightJob ? ctx.highlightItem?.label : item?.label) ?? "Video";
        const message = completed
          ? `${label} selesai diproses.`
          : `${label} gagal: ${text(event.message) || "Periksa aplikasi."}`;
        effects.push({ kind: "notify", title: "Tarvoni", message });
      }
      effects.push({ kind: "deliverFinal", jobId, event });
      if (highlightJob) effects.push({ kind: "dropHighlightJob", jobId });
    }
  }
  // 17. Warnings join the activity lines.
  if (event.type === "warning") {
    progress = { ...progress, activityLines: appendActivity(progress.activityLines, text(event.message) || "Fallback aktif.") };
  }
  return { view: { progress, clipRows }, effects };
}
