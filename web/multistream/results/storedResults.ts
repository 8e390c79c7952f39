// The stored results list: each stored record mended or dropped, and how new records join it.
import { isPlainObject } from "../../common/storage";
import { finite, text } from "../../common/fieldValues";
import { pendingQuality, RESULTS_KEPT, type MultiStreamResult } from "./resultRecords";

export const DAMAGED_RESULTS_NOTICE =
  "Sebagian Hasil Multi-Stream tersimpan rusak: data yang rusak diperbaiki atau dibuang, hasil lain tetap ada.";

const RESULT_TYPES: readonly string[] = ["highlight", "party", "merged"];
const QUALITY_STATUSES: readonly string[] = ["pending", "pass", "review", "failed"];
const OPTIONAL_TEXTS = [
  "stream_title",
  "source_path",
  "metadata_path",
  "text",
  "moment_id",
  "thumbnail_path",
  "split_origin",
  "error",
] as const;
const OPTIONAL_NUMBERS = [
  "duration",
  "score",
  "start",
  "end",
  "clip_index",
  "trim_start",
  "trim_end",
  "crop_zoom",
  "crop_pan_x",
  "crop_pan_y",
  "audio_gain_db",
] as const;

/** The file name of a path without its extension, for a record that lost its title. */
function fileTitle(path: string): string {
  const name = path.split(/[\\/]/).pop() ?? "";
  return name.replace(/\.[^.]*$/, "") || name || path;
}

/**
 * One stored record with every field of the wrong kind mended (the title, type, creation time
 * and quality get sound values; other fields go) and whether anything was mended; null for an
 * entry without an id or a path, which cannot be a record.
 */
export function repairResult(entry: unknown): { record: MultiStreamResult; repaired: boolean } | null {
  if (!isPlainObject(entry) || !text(entry.id) || !text(entry.path)) return null;
  const record: Record<string, unknown> = { ...entry };
  let repaired = false;
  const mend = (key: string, value: unknown) => {
    repaired = true;
    if (value === undefined) delete record[key];
    else record[key] = value;
  };
  if (typeof record.type !== "string" || !RESULT_TYPES.includes(record.type)) mend("type", "highlight");
  if (typeof record.title !== "string") mend("title", fileTitle(record.path as string));
  if (typeof record.created_at !== "string") mend("created_at", "");
  for (const key of OPTIONAL_TEXTS) if (key in record && typeof record[key] !== "string") mend(key, undefined);
  for (const key of OPTIONAL_NUMBERS) if (key in record && !finite(record[key])) mend(key, undefined);
  if ("merge_layout" in record && record.merge_layout !== "fit" && record.merge_layout !== "fill") mend("merge_layout", undefined);
  if ("segment_transition" in record && record.segment_transition !== "cut" && record.segment_transition !== "fade")
    mend("segment_transition", undefined);
  if ("quality" in record) {
    const quality = record.quality;
    const sound =
      isPlainObject(quality) &&
      typeof quality.status === "string" &&
      QUALITY_STATUSES.includes(quality.status) &&
      Array.isArray(quality.reasons) &&
      quality.reasons.every((reason) => typeof reason === "string") &&
      (quality.score === undefined || finite(quality.score)) &&
      (quality.checked_at === undefined || typeof quality.checked_at === "string");
    if (!sound) mend("quality", pendingQuality());
  }
  if ("project" in record) {
    const project = record.project;
    if (!isPlainObject(project) || !Array.isArray(project.segments) || !project.segments.every(isPlainObject)) mend("project", undefined);
  }
  if ("rendering" in record) {
    const rendering = record.rendering;
    if (!isPlainObject(rendering) || !finite(rendering.progress) || typeof rendering.stage !== "string") mend("rendering", undefined);
  }
  return { record: record as unknown as MultiStreamResult, repaired };
}

/** The stored list as read at start, every entry checked (`repairResult`), at most the first 200. */
export function restoreResultsReport(stored: unknown): { list: MultiStreamResult[]; damaged: boolean } {
  if (!Array.isArray(stored)) return { list: [], damaged: stored !== null && stored !== undefined };
  let damaged = false;
  const list: MultiStreamResult[] = [];
  for (const entry of stored) {
    const checked = repairResult(entry);
    if (!checked || checked.repaired) damaged = true;
    if (checked) list.push(checked.record);
  }
  return { list: list.slice(0, RESULTS_KEPT), damaged };
}

/** The stored list as read at start: entries with an id and a path, mended, at most the first 200. */
export function restoreResults(stored: unknown): MultiStreamResult[] {
  return restoreResultsReport(stored).list;
}

/** New records in front (skipping ids the list holds and repeats among them), cut to 200. */
export function prependNew(list: readonly MultiStreamResult[], added: readonly MultiStreamResult[]): MultiStreamResult[] {
  const ids = new Set(list.map((record) => record.id));
  const fresh: MultiStreamResult[] = [];
  for (const record of added) {
    if (ids.has(record.id)) continue;
    ids.add(record.id);
    fresh.push(record);
  }
  return [...fresh, ...list].slice(0, RESULTS_KEPT);
}

/** A record in front, replacing one of the same id; cut to 200. */
export function putInFront(list: readonly MultiStreamResult[], record: MultiStreamResult): MultiStreamResult[] {
  return [record, ...list.filter((entry) => entry.id !== record.id)].slice(0, RESULTS_KEPT);
}
