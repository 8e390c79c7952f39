// Worker events that change the dashboard's clip rows: rows appear with the first progress of any
// clip, and finished clips take the worker's whole clip record (as a reload does).
import type { WorkerEvent } from "./types";
import { isNumeric, numberOr, text } from "./eventFields";
import type { ClipRow, EventFacts, Reduction } from "./workerEventTypes";
import { finishedClipFields } from "../clipRecord";

/** The clip rows after the event (the rows given when it changes none). */
export function applyClipRowEvent(r: Reduction, event: WorkerEvent, facts: EventFacts): ClipRow[] {
  const { progress, effects } = r;
  let clipRows = r.clipRows;
  const { jobId, item, multistream } = facts;
  // Clip rows appear with the first progress of any clip.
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
  // A finished clip.
  if (event.type === "clip_ready" && isNumeric(event.clip) && text(event.path)) {
    const clip = Number(event.clip);
    if (!multistream) {
      const done = finishedClipFields(event);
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
  // A failed clip.
  if (event.type === "clip_failed" && isNumeric(event.clip) && !multistream) {
    const clip = Number(event.clip);
    clipRows = clipRows.map((row) =>
      row.job_id === jobId && row.clip === clip ? { ...row, stage: "failed", message: "Failed", error: text(event.message) } : row,
    );
  }
  return clipRows;
}
