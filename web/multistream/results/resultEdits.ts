// The record operations: trim, split, merge settings, reordering and selection.
import { clamp, round1, round3 } from "../../common/numbers";
import { finite } from "../../common/fieldValues";
import {
  MIN_KEPT_SECONDS,
  MIN_SEGMENT_SECONDS,
  MIN_SPLIT_SECONDS,
  pendingQuality,
  SPLIT_MARGIN,
  type MergeClip,
  type MergeProject,
  type MultiStreamResult,
} from "./resultRecords";

export const keptSeconds = (record: MultiStreamResult): number =>
  (record.duration ?? 0) - (record.trim_start ?? 0) - (record.trim_end ?? 0);

/** One trim set; unchanged for a bad value, a record without duration, or less than 0.5 s left. */
export function trimResult(record: MultiStreamResult, field: "start" | "end", seconds: number): MultiStreamResult {
  if (!finite(seconds) || seconds < 0 || !finite(record.duration)) return record;
  const trimStart = field === "start" ? seconds : (record.trim_start ?? 0);
  const trimEnd = field === "end" ? seconds : (record.trim_end ?? 0);
  if (record.duration - trimStart - trimEnd < MIN_KEPT_SECONDS) return record;
  return { ...record, trim_start: round1(trimStart), trim_end: round1(trimEnd), quality: pendingQuality() };
}

/** The patch merged in, then every merge setting within its bounds. */
export function withMergeSettings(record: MultiStreamResult, patch: Partial<MultiStreamResult>): MultiStreamResult {
  const merged = { ...record, ...patch };
  const number = (value: unknown, fallback: number, low: number, high: number) => clamp(finite(value) ? value : fallback, low, high);
  return {
    ...merged,
    merge_layout: patch.merge_layout ?? record.merge_layout ?? "fit",
    crop_zoom: number(merged.crop_zoom, 1, 1, 3),
    crop_pan_x: number(merged.crop_pan_x, 0, -1, 1),
    crop_pan_y: number(merged.crop_pan_y, 0, -1, 1),
    audio_gain_db: number(merged.audio_gain_db, 0, -24, 12),
    segment_transition: patch.segment_transition ?? record.segment_transition ?? "cut",
  };
}

/** A project cut to the span [a, b] of its joined timeline; null when nothing usable is left. */
export function sliceProject(project: MergeProject | undefined, a: number, b: number): MergeProject | null {
  if (!project || !finite(a) || !finite(b) || a >= b) return null;
  const segments = project.segments;
  if (!segments.every((segment) => finite(segment.end) && segment.end > segment.start)) return null;
  const kept: MergeClip[] = [];
  let offset = 0;
  for (const segment of segments) {
    const length = segment.end! - segment.start;
    const from = Math.max(a, offset);
    const to = Math.min(b, offset + length);
    if (to - from >= MIN_SEGMENT_SECONDS) {
      kept.push({ ...segment, start: round3(segment.start + (from - offset)), end: round3(segment.start + (to - offset)) });
    }
    offset += length;
  }
  return kept.length > 0 ? { ...project, segments: kept } : null;
}

/** The two halves of a split, or null when the record cannot be split. */
export function splitResult(
  record: MultiStreamResult,
  at: number,
  newId: string,
  now: Date,
): [MultiStreamResult, MultiStreamResult] | null {
  if (!finite(record.duration)) return null;
  const keptStart = record.trim_start ?? 0;
  const keptEnd = record.duration - (record.trim_end ?? 0);
  if (keptEnd - keptStart < MIN_SPLIT_SECONDS) return null;
  const inside = finite(at) && at > keptStart + SPLIT_MARGIN && at < keptEnd - SPLIT_MARGIN;
  const point = round1(inside ? at : (keptStart + keptEnd) / 2);
  const { metadata_path: _metadata, clip_index: _clip, project, ...rest } = record;
  const origin = record.split_origin ?? record.id;
  const firstProject = project ? sliceProject(project, 0, point) : null;
  const secondProject = project ? sliceProject(project, point, record.duration) : null;
  const first: MultiStreamResult = {
    ...rest,
    title: `${record.title} 1`,
    trim_end: round1(record.duration - point),
    split_origin: origin,
    quality: pendingQuality(),
    ...(firstProject ? { project: firstProject } : {}),
  };
  const second: MultiStreamResult = {
    ...rest,
    id: `segment-${newId}`,
    title: `${record.title} 2`,
    trim_start: point,
    trim_end: record.trim_end ?? 0,
    created_at: now.toISOString(),
    split_origin: origin,
    quality: pendingQuality(),
    ...(secondProject ? { project: secondProject } : {}),
  };
  return [first, second];
}

/** The record taken out and put at the target's former index. */
export function moveResult(list: readonly MultiStreamResult[], id: string, targetId: string): MultiStreamResult[] {
  const from = list.findIndex((record) => record.id === id);
  const to = list.findIndex((record) => record.id === targetId);
  if (from < 0 || to < 0 || from === to) return [...list];
  const next = [...list];
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved);
  return next;
}

/** Checked records (pass or review) may join a merge. */
export const isSelectable = (record: MultiStreamResult): boolean =>
  record.quality?.status === "pass" || record.quality?.status === "review";

export function toggleSelection(selection: readonly string[], record: MultiStreamResult): string[] {
  if (!isSelectable(record)) return [...selection];
  return selection.includes(record.id) ? selection.filter((id) => id !== record.id) : [...selection, record.id];
}

/** Every selectable record, or none when all of them are selected already. */
export function selectAll(selection: readonly string[], list: readonly MultiStreamResult[]): string[] {
  const selectable = list.filter(isSelectable).map((record) => record.id);
  return selectable.every((id) => selection.includes(id)) ? [] : selectable;
}
