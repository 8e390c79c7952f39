// A clip record as a finished clip row holds it. The worker writes one record per clip, the same
// in its "clip_ready" event and in the result's metadata.json, which a reload reads back: a row
// made live and a row made on reload both keep the whole record, so neither drops a field the
// other shows.
import type { ClipRow } from "./queue/workerEventTypes";

/** The event's own members, which belong to the job rather than the clip. */
const EVENT_MEMBERS = new Set(["type", "job_id"]);

/** The fields of a finished row from a clip record: the record whole, then the row's state. */
export function finishedClipFields(record: Record<string, unknown>): Partial<ClipRow> {
  const fields: Record<string, unknown> = {};
  for (const [name, value] of Object.entries(record)) if (!EVENT_MEMBERS.has(name) && value !== undefined) fields[name] = value;
  if (fields.review_status === undefined || fields.review_status === null) fields.review_status = "pending";
  return { ...fields, stage: "completed", progress: 100, message: "Ready" };
}
