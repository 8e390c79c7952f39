// Worker events that end work: the result of an item's highlight compilation, and the first final
// event of a job (the item's status, the average job time, the History record, the notification
// and, last, the hand-over to the runner waiting for it).
import { aspectLabel, formatClipTime } from "./formats";
import { risingPercent, type ProgressState } from "./progressModel";
import type { QueueItem, WorkerEvent } from "./types";
import { highlightDraftKey } from "../storage";
import { isNumeric, numberOr, text } from "./eventFields";
import { isolatedName } from "../textParts";
import type { Effect, EventContext, EventFacts, HistoryRecord, Reduction } from "./workerEventTypes";

/** A highlight compilation's progress or end becomes its item's highlight fields. */
export function applyHighlightEvent(effects: Effect[], event: WorkerEvent, ctx: EventContext, facts: EventFacts): void {
  const { highlightJob, repeat } = facts;
  if (highlightJob && !repeat) {
    const id = ctx.highlightItemId!;
    if (event.type === "job_progress") {
      const earlier = ctx.highlightItem?.highlightStatus === "running" ? ctx.highlightItem.highlightProgress : 0;
      const highlightProgress = risingPercent(earlier, text(event.stage), event.progress);
      effects.push({ kind: "item", id, patch: { highlightStatus: "running", highlightProgress } });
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
              `Highlight "${isolatedName(label)}" selesai (${formatClipTime(numberOr(event.duration, 0))}), di bawah target minimum ` +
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
}

/** The History record of an item's job that ended now. */
export function historyRecordOf(
  item: QueueItem,
  status: HistoryRecord["status"],
  now: number,
  ended: Pick<HistoryRecord, "outputDir" | "metadataPath" | "error">,
): HistoryRecord {
  return {
    id: `${item.id}-${now}`,
    label: item.label,
    status,
    finishedAt: new Date(now).toISOString(),
    ...ended,
    thumbnail: item.thumbnail,
    source: item.source,
    sourcePath: item.sourcePath ?? (item.source === "local" ? item.value : undefined),
    aspect: aspectLabel(item.options.output_preset),
    kind: "clip",
  };
}

/** The first final event of a job: item, averages, history, notification, hand-over. */
export function applyFinalEvent(r: Reduction, event: WorkerEvent, ctx: EventContext, facts: EventFacts): ProgressState {
  const { effects } = r;
  let progress = r.progress;
  const { jobId, item, multistream, highlightJob, final, repeat } = facts;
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
          record: historyRecordOf(item, status, ctx.now, {
            outputDir: text(event.output_dir) || undefined,
            metadataPath: text(event.metadata_path) || undefined,
            error: status === "failed" ? text(event.message) : undefined,
          }),
        });
      }
      if (event.type !== "job_cancelled") {
        const label = (highlightJob ? ctx.highlightItem?.label : item?.label) ?? "Video";
        const message = completed ? `${label} selesai diproses.` : `${label} gagal: ${text(event.message) || "Periksa aplikasi."}`;
        effects.push({ kind: "notify", title: "Tarvoni", message });
      }
      effects.push({ kind: "deliverFinal", jobId, event });
      if (highlightJob) effects.push({ kind: "dropHighlightJob", jobId });
    }
  }
  return progress;
}
