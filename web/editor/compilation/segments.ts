// A highlight compilation's segment mapping: renumbering (order and output times), the identity
// the dirty test compares, and the segment edits of the two compilation editors: the sequence
// mode of the Edit Workspace (trim, split and add at the playhead, move, remove) and the simple
// highlight editor (bounds, split in the middle, add after the last, swap, remove).
import { isPlainObject } from "../../common/storage";
import type { HighlightSegment } from "../edit/types";

export type Segment = HighlightSegment & {
  source_id?: string;
  source_duration?: number;
  thumbnail_path?: string;
  order?: number;
  output_start?: number;
  output_end?: number;
};

export interface Mapping {
  segments: Segment[];
  render?: Record<string, unknown>;
  [member: string]: unknown;
}

export const MIN_SEGMENT = 0.5;
export const ADDED_SEGMENT = 5;

export const SPLIT_OUTSIDE = "Letakkan playhead di dalam segmen aktif, minimal 0,5 dtk dari tepinya";
export const SPLIT_DONE = "Segmen dipisah di playhead";
export const NOTHING_LEFT = "Tidak ada sisa video sumber di playhead";
export const KEEP_ONE = "Highlight harus menyisakan minimal satu segmen";

export const SIMPLE_BAD_BOUNDS = "Batas segmen tidak valid atau melewati durasi sumber.";
export const SIMPLE_KEEP_ONE = "Highlight harus menyisakan minimal satu segmen.";
export const SIMPLE_TOO_SHORT = "Segmen terlalu pendek untuk dipisah.";
export const SIMPLE_NOTHING_LEFT = "Tidak ada rentang source tersisa untuk ditambahkan.";

const roundTo = (value: number, decimals: number) => {
  const f = 10 ** decimals;
  return Math.round(value * f) / f;
};
const ms = (value: number) => roundTo(value, 3);
export const segmentLength = (s: Segment) => Math.max(0, s.source_end - s.source_start);

/** `order` from 0 and output times from the running sum of lengths, rounded to 3 decimals. */
export function renumber(segments: readonly Segment[]): Segment[] {
  let sum = 0;
  return segments.map((segment, order) => {
    const output_start = ms(sum);
    sum += segmentLength(segment);
    return { ...segment, order, output_start, output_end: ms(output_start + segmentLength(segment)) };
  });
}

export const totalLength = (segments: readonly Segment[]) => segments.reduce((sum, s) => sum + segmentLength(s), 0);

/** The dirty test's identity: each segment as (source path, start and end to milliseconds). */
export const segmentIdentity = (segments: readonly Segment[]) =>
  JSON.stringify(segments.map((s) => [s.source_path, ms(s.source_start), ms(s.source_end)]));

/** The clip record's mapping when it has a non-empty segment list, else null. */
export function mappingOf(clip: Record<string, unknown>): Mapping | null {
  const value = clip.highlight_segments;
  if (!isPlainObject(value) || !Array.isArray(value.segments) || value.segments.length === 0) return null;
  return value as unknown as Mapping;
}

/** The mapping with its segments replaced by the renumbered list. */
export const withSegments = (mapping: Mapping, segments: readonly Segment[]): Mapping => ({ ...mapping, segments: renumber(segments) });

export const fileName = (path: string) => path.split(/[\\/]/).pop() ?? path;

// ---- sequence mode -------------------------------------------------------------------------

/** Output size of the compilation: vertical when its render settings say 9:16 or shorts. */
export function compilationOutputSize(mapping: Mapping): [number, number] {
  const render = mapping.render ?? {};
  return render.aspect === "9:16" || render.shorts === true ? [1080, 1920] : [1920, 1080];
}

/** The active segment after a trim change, or null when the trim does not change it. */
export function trimmedSegment(segment: Segment, start: number, end: number): Segment | null {
  if (!Number.isFinite(start) || !Number.isFinite(end) || end - start < MIN_SEGMENT) return null;
  if (Math.abs(start - segment.source_start) < 0.0005 && Math.abs(end - segment.source_end) < 0.0005) return null;
  return { ...segment, source_start: start, source_end: end };
}

export type SegmentEdit = { segments: Segment[]; active: number; status?: string } | { error: string };

/** Split the active segment at the playhead (at least 0.5 s inside both ends); the first half stays active. */
export function splitAtPlayhead(segments: readonly Segment[], active: number, playhead: number): SegmentEdit {
  const segment = segments[active];
  if (!segment || playhead < segment.source_start + MIN_SEGMENT || playhead > segment.source_end - MIN_SEGMENT)
    return { error: SPLIT_OUTSIDE };
  const at = ms(playhead);
  const next = [...segments];
  next.splice(active, 1, { ...segment, source_end: at }, { ...segment, source_start: at });
  return { segments: renumber(next), active, status: SPLIT_DONE };
}

/** A 5 s segment of the active one's source starting at the playhead, inserted after it and made active. */
export function addAtPlayhead(segments: readonly Segment[], active: number, playhead: number, sourceDuration: number): SegmentEdit {
  const segment = segments[active];
  if (!segment) return { error: NOTHING_LEFT };
  // A source shorter than 0.5 s starts at 0 (and is then refused as too short).
  const start = ms(Math.max(0, Math.min(playhead, sourceDuration - MIN_SEGMENT)));
  const end = ms(Math.min(sourceDuration, start + ADDED_SEGMENT));
  if (end - start < MIN_SEGMENT) return { error: NOTHING_LEFT };
  const { thumbnail_path: _dropped, ...copy } = segment;
  const next = [...segments];
  next.splice(active + 1, 0, { ...copy, source_start: start, source_end: end, source_duration: sourceDuration });
  return { segments: renumber(next), active: active + 1 };
}

/** Moves the segment at `from` to position `to`; the moved segment stays active. */
export function moveSegment(segments: readonly Segment[], from: number, to: number): SegmentEdit {
  if (from < 0 || from >= segments.length) return { segments: [...segments], active: from };
  const target = Math.min(Math.max(0, to), segments.length - 1);
  const next = [...segments];
  const [moved] = next.splice(from, 1);
  next.splice(target, 0, moved!);
  return { segments: renumber(next), active: target };
}

export function removeSegment(segments: readonly Segment[], active: number): SegmentEdit {
  if (segments.length <= 1) return { error: KEEP_ONE };
  const next = segments.filter((_, i) => i !== active);
  return { segments: renumber(next), active: Math.min(active, next.length - 1) };
}

// ---- simple highlight editor ---------------------------------------------------------------

const round3 = (value: number) => roundTo(value, 3);

/** The segment's "Awal" or "Akhir" changed, or the refusal. */
export function setBound(
  segments: readonly Segment[],
  index: number,
  field: "source_start" | "source_end",
  value: number,
): Segment[] | { error: string } {
  const segment = segments[index];
  if (!segment) return { error: SIMPLE_BAD_BOUNDS };
  const next = { ...segment, [field]: value };
  const duration = Number(segment.source_duration);
  const known = Number.isFinite(duration) && duration > 0;
  if (
    !Number.isFinite(next.source_start) ||
    !Number.isFinite(next.source_end) ||
    next.source_end <= next.source_start ||
    (known && next.source_end > duration)
  )
    return { error: SIMPLE_BAD_BOUNDS };
  return renumber(segments.map((s, i) => (i === index ? next : s)));
}

export function simpleRemove(segments: readonly Segment[], index: number): Segment[] | { error: string } {
  if (segments.length <= 1) return { error: SIMPLE_KEEP_ONE };
  return renumber(segments.filter((_, i) => i !== index));
}

/** Split in the middle; each half needs 0.1 s. */
export function simpleSplit(segments: readonly Segment[], index: number): Segment[] | { error: string } {
  const segment = segments[index];
  if (!segment) return { error: SIMPLE_TOO_SHORT };
  const middle = round3((segment.source_start + segment.source_end) / 2);
  if (middle - segment.source_start < 0.1 || segment.source_end - middle < 0.1) return { error: SIMPLE_TOO_SHORT };
  const next = [...segments];
  next.splice(index, 1, { ...segment, source_end: middle }, { ...segment, source_start: middle });
  return renumber(next);
}

/** A segment after the last one, from its end on (L its source duration, else its end + 5). */
export function simpleAdd(segments: readonly Segment[]): Segment[] | { error: string } {
  const last = segments[segments.length - 1];
  if (!last) return { error: SIMPLE_NOTHING_LEFT };
  const duration = Number(last.source_duration);
  const L = Number.isFinite(duration) && duration > 0 ? duration : last.source_end + 5;
  // Never before the source's start, even for a source under 0.2 s.
  const start = Math.max(0, Math.min(L - 0.2, last.source_end));
  const end = Math.min(L, start + Math.max(0.5, Math.min(5, L - start)));
  if (end <= start) return { error: SIMPLE_NOTHING_LEFT };
  const length = end - start;
  return [
    ...segments,
    { ...last, source_start: round3(start), source_end: round3(end), output_start: 0, output_end: round3(length), order: segments.length },
  ];
}

/** "Naik" (−1) or "Turun" (+1): swap with the neighbour. */
export function simpleSwap(segments: readonly Segment[], index: number, direction: -1 | 1): Segment[] {
  const other = index + direction;
  if (other < 0 || other >= segments.length) return [...segments];
  const next = [...segments];
  [next[index], next[other]] = [next[other]!, next[index]!];
  return renumber(next);
}
