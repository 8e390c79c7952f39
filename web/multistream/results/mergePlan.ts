// What a merge of multi-stream results sends to the host and what comes back: the merge form's
// checks, the clips built from the records, the interrupted-merge record, the merged record, and
// the plan of a project re-render. Pure functions; the store runs them.
import { isPlainObject } from "../../common/storage";
import { sliceProject } from "./resultEdits";
import { pendingQuality, type MergeClip, type MergeProject, type MultiStreamResult } from "./resultRecords";

export const MERGE_MIN = 2;
export const MERGE_MAX = 200;
export const MERGE_NAME_MAX = 80;
export const DEFAULT_MERGE_NAME = "Multi-Stream Merge";

export const PICK_TWO_TO_200 = "Pilih 2 sampai 200 klip valid untuk merge.";
export const FINISH_QUALITY_GATE = "Selesaikan Quality Gate sebelum merge.";
export const NAME_REQUIRED = "Nama hasil merge wajib diisi.";
export const PROJECT_INVALID = "Mapping project Multi Stream tidak valid.";
export const PROJECT_NEEDS_TWO =
  "Render ulang project membutuhkan minimal dua source. Gunakan hasil source tunggal langsung bila trim menyisakan satu source.";

export type Transition = "cut" | "fade";

export interface MergeRecovery {
  result_ids: string[];
  name: string;
  transition: Transition;
  audio_normalize: boolean;
  created_at: string;
}

/** A stored recovery record, or null when the value is not one. */
export function readRecovery(stored: unknown): MergeRecovery | null {
  if (!isPlainObject(stored)) return null;
  const ids = stored.result_ids;
  if (!Array.isArray(ids) || !ids.every((id) => typeof id === "string")) return null;
  return {
    result_ids: ids as string[],
    name: typeof stored.name === "string" ? stored.name : "",
    transition: stored.transition === "fade" ? "fade" : "cut",
    audio_normalize: stored.audio_normalize !== false,
    created_at: typeof stored.created_at === "string" ? stored.created_at : "",
  };
}

/** One record as a clip of the merge. */
export function mergeClipOf(record: MultiStreamResult, transition: Transition): MergeClip {
  const start = record.trim_start ?? 0;
  return {
    id: record.id,
    title: record.title,
    path: record.path,
    start,
    ...(typeof record.duration === "number" && Number.isFinite(record.duration) ? { end: record.duration - (record.trim_end ?? 0) } : {}),
    layout: record.merge_layout ?? "fit",
    crop_zoom: record.crop_zoom ?? 1,
    crop_pan_x: record.crop_pan_x ?? 0,
    crop_pan_y: record.crop_pan_y ?? 0,
    audio_gain_db: record.audio_gain_db ?? 0,
    transition: record.segment_transition ?? transition,
  };
}

export type MergeCheck = { records: MultiStreamResult[]; name: string } | { error: string };

/**
 * The records of a merge in the list's order (the order the user arranged), after the form's
 * checks: every id still listed, 2 to 200 of them, all checked by the Quality Gate, a name.
 */
export function checkMerge(list: readonly MultiStreamResult[], ids: readonly string[], name: string): MergeCheck {
  const wanted = new Set(ids);
  const records = list.filter((record) => wanted.has(record.id));
  if (records.length !== wanted.size || records.length < MERGE_MIN || records.length > MERGE_MAX) return { error: PICK_TWO_TO_200 };
  if (records.some((record) => !record.quality || record.quality.status === "pending" || record.quality.status === "failed")) {
    return { error: FINISH_QUALITY_GATE };
  }
  const trimmed = name.trim();
  if (!trimmed) return { error: NAME_REQUIRED };
  return { records, name: trimmed };
}

const answerText = (answer: Record<string, unknown>, key: string) => (typeof answer[key] === "string" ? (answer[key] as string) : "");

/** The merged file's path from the host's answer (`path`, or the worker's `output_path`). */
export function answerPath(answer: unknown): string {
  const given = isPlainObject(answer) ? answer : {};
  return answerText(given, "path") || answerText(given, "output_path");
}

export function answerDuration(answer: unknown): number | undefined {
  const duration = isPlainObject(answer) ? answer.duration : undefined;
  return typeof duration === "number" && Number.isFinite(duration) ? duration : undefined;
}

/** The title of the merged file: the answer's, else the name asked for. */
export function answerTitle(answer: unknown, name: string): string {
  return (isPlainObject(answer) && answerText(answer, "title")) || name;
}

/** The notice after a merge: the path and, when the host names it, the encoder. */
export function mergeNotice(answer: unknown): string {
  const encoder = isPlainObject(answer) ? answerText(answer, "encoder") : "";
  return `Hasil merge tersimpan: ${answerPath(answer)}${encoder ? ` · ${encoder}` : ""}`;
}

export function mergedRecord(id: string, answer: unknown, name: string, project: MergeProject, now: Date): MultiStreamResult {
  const duration = answerDuration(answer);
  return {
    id: `merged-${id}`,
    type: "merged",
    title: answerTitle(answer, name),
    path: answerPath(answer),
    ...(duration !== undefined ? { duration } : {}),
    created_at: now.toISOString(),
    stream_title: "Multi-Stream Merge",
    quality: pendingQuality(),
    project,
  };
}

/** The project a re-render sends: the record's, cut to its kept span when trimmed, or why not. */
export function rerenderPlan(record: MultiStreamResult): { project: MergeProject } | { error: string } {
  const project = record.project;
  if (
    !project ||
    project.schema_version !== 1 ||
    !Array.isArray(project.segments) ||
    project.segments.length < MERGE_MIN ||
    project.segments.length > MERGE_MAX
  ) {
    return { error: PROJECT_INVALID };
  }
  const trimmed = (record.trim_start ?? 0) > 0 || (record.trim_end ?? 0) > 0;
  const used = trimmed ? sliceProject(project, record.trim_start ?? 0, (record.duration ?? NaN) - (record.trim_end ?? 0)) : project;
  if (!used || used.segments.length < MERGE_MIN) return { error: PROJECT_NEEDS_TWO };
  return { project: used };
}

/** A cancellation is told by its message. */
export const isCancelled = (message: string): boolean => message.includes("dibatalkan");
