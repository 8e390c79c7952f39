// The multi-stream results catalogue as pure functions: the record, how each source becomes
// records (finished hook clips, unfinished hook items, Party Clips, clips of finished streams),
// the duplicate rule, the Quality Gate's verdict on a record, and the record operations (trim,
// split, merge settings, reordering, selection). The store around them is resultsStore.ts.
import { clamp } from "../../common/numbers";
import { isPlainObject } from "../../common/storage";
import { hookFeedOrder, stageLabel, type HookQueueItem, type HookQueueView } from "../hookQueueRules";

export type ResultType = "highlight" | "party" | "merged";
export type QualityStatus = "pending" | "pass" | "review" | "failed";

export interface ResultQuality {
  status: QualityStatus;
  score?: number;
  reasons: string[];
  checked_at?: string;
}

export interface MergeClip {
  id: string;
  title: string;
  path: string;
  start: number;
  end?: number;
  layout: "fit" | "fill";
  crop_zoom: number;
  crop_pan_x: number;
  crop_pan_y: number;
  audio_gain_db: number;
  transition: "cut" | "fade";
}

export interface MergeProject {
  schema_version: 1;
  transition: "cut" | "fade";
  audio_normalize: boolean;
  segments: MergeClip[];
}

export interface MultiStreamResult {
  id: string;
  type: ResultType;
  title: string;
  path: string;
  created_at: string;
  stream_title?: string;
  duration?: number;
  score?: number;
  start?: number;
  end?: number;
  source_path?: string;
  metadata_path?: string;
  clip_index?: number;
  text?: string;
  moment_id?: string;
  thumbnail_path?: string;
  quality?: ResultQuality;
  trim_start?: number;
  trim_end?: number;
  merge_layout?: "fit" | "fill";
  crop_zoom?: number;
  crop_pan_x?: number;
  crop_pan_y?: number;
  audio_gain_db?: number;
  segment_transition?: "cut" | "fade";
  project?: MergeProject;
  /**
   * The id of the record a split began from, on both halves (and on halves of halves): the
   * halves of one record share its moment and source span, and are never each other's duplicate.
   */
  split_origin?: string;
  rendering?: { progress: number; stage: string };
  error?: string;
}

export const RESULTS_KEPT = 200;
export const SEEN_KEPT = 500;
export const DUPLICATE_OVERLAP = 0.7;
export const DUPLICATE_PENALTY = 20;
export const MIN_KEPT_SECONDS = 0.5;
export const MIN_SPLIT_SECONDS = 1.5;
export const SPLIT_MARGIN = 0.25;
export const MIN_SEGMENT_SECONDS = 0.5;

export const DUPLICATE_REASON = "Duplikat highlight terdeteksi pada katalog.";
export const QUALITY_FAILED_PREFIX = "Quality Gate gagal: ";
export const PENDING_HOOK_FAILED = "Pemrosesan gagal.";
export const PENDING_WAITING = "Menunggu giliran render";
export const PENDING_RENDERING = "Merender";

const finite = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);
const text = (value: unknown): string | undefined => (typeof value === "string" && value !== "" ? value : undefined);
const round1 = (value: number) => Math.round(value * 10) / 10;
const round3 = (value: number) => Math.round(value * 1000) / 1000;

export const pendingQuality = (): ResultQuality => ({ status: "pending", reasons: [] });

/** Drops the optional fields whose value is undefined (records stay plain JSON). */
function compact<T extends object>(record: T): T {
  return Object.fromEntries(Object.entries(record).filter(([, value]) => value !== undefined)) as T;
}

// ---- the stored list ---------------------------------------------------------------------------

export const DAMAGED_RESULTS_NOTICE =
  "Sebagian Hasil Multi-Stream tersimpan rusak: data yang rusak diperbaiki atau dibuang, hasil lain tetap ada.";

const RESULT_TYPES: readonly string[] = ["highlight", "party", "merged"];
const QUALITY_STATUSES: readonly string[] = ["pending", "pass", "review", "failed"];
const OPTIONAL_TEXTS = ["stream_title", "source_path", "metadata_path", "text", "moment_id", "thumbnail_path", "split_origin", "error"] as const;
const OPTIONAL_NUMBERS = ["duration", "score", "start", "end", "clip_index", "trim_start", "trim_end", "crop_zoom", "crop_pan_x", "crop_pan_y", "audio_gain_db"] as const;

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

// ---- finished hook clips -----------------------------------------------------------------------

export function readyKey(view: HookQueueView): string {
  return Object.values(view.items)
    .filter((item) => item.status === "READY")
    .map((item) => item.id)
    .join("|");
}

/** The stored seen set: a list of texts, anything else counts as empty. */
export function readSeenSet(stored: unknown): string[] {
  return Array.isArray(stored) && stored.every((entry) => typeof entry === "string") ? (stored as string[]) : [];
}

/** A READY hook item as a result record. */
export function hookResult(item: HookQueueItem): MultiStreamResult {
  const clip = isPlainObject(item.clip) ? item.clip : {};
  const number = (value: unknown) => (finite(value) ? value : undefined);
  return compact<MultiStreamResult>({
    id: `hook-${item.id}`,
    type: "highlight",
    title: item.output_name ?? "",
    path: item.output_path ?? "",
    created_at: new Date(finite(item.updated_at) ? item.updated_at : 0).toISOString(),
    stream_title: text(item.output_group) ?? item.stream_title,
    duration: number(clip.duration) ?? number(item.duration),
    score: number(clip.trending_potential_score) ?? number(clip.score) ?? number(item.hook_score),
    start: number(clip.start),
    end: number(clip.end),
    source_path: text(item.source_path),
    metadata_path: text(item.metadata_path),
    clip_index: number(clip.clip) ?? 1,
    text: text(clip.text),
    moment_id: text(clip.moment_id),
    thumbnail_path: text(clip.thumbnail_path),
    quality: pendingQuality(),
  });
}

export interface HookCollection {
  /** The joined READY ids, to compare with the next view. */
  key: string;
  /** The seen set to store (null: nothing new, nothing to write). */
  seen: string[] | null;
  /** The items that are new, oldest first. */
  items: HookQueueItem[];
}

/** Which READY items are new to the results, and the seen set after taking them. */
export function collectHookResults(view: HookQueueView, lastKey: string | null, storedSeen: unknown): HookCollection {
  const key = readyKey(view);
  if (!view.ready || key === lastKey) return { key: lastKey ?? key, seen: null, items: [] };
  const seen = readSeenSet(storedSeen);
  const known = new Set(seen);
  const items = Object.values(view.items)
    .filter((item) => item.status === "READY" && !!text(item.output_path) && !known.has(item.id))
    .sort((a, b) => (a.updated_at ?? 0) - (b.updated_at ?? 0));
  if (items.length === 0) return { key, seen: null, items: [] };
  return { key, seen: [...seen, ...items.map((item) => item.id)].slice(-SEEN_KEPT), items };
}

/** Records of the unfinished hook items, in feed order (READY and CANCELLED give none). */
export function pendingHookResults(view: HookQueueView): MultiStreamResult[] {
  return hookFeedOrder(view)
    .filter((item) => item.status !== "READY" && item.status !== "CANCELLED")
    .map((item) => {
      const base: MultiStreamResult = compact({
        id: `pending-${item.id}`,
        type: "highlight" as const,
        title: item.output_name ?? "",
        path: "",
        created_at: new Date(finite(item.detected_at) ? item.detected_at : 0).toISOString(),
        stream_title: text(item.output_group) ?? item.stream_title,
        duration: finite(item.duration) ? item.duration : undefined,
        score: finite(item.hook_score) ? item.hook_score : undefined,
      });
      if (item.status === "FAILED") return { ...base, error: text(item.error) ?? PENDING_HOOK_FAILED };
      const waiting = item.status === "QUEUED" || item.status === "DETECTED";
      const stage = waiting ? PENDING_WAITING : text(item.message) ?? (stageLabel(item.stage) || PENDING_RENDERING);
      return { ...base, rendering: { progress: finite(item.progress) ? item.progress : 0, stage } };
    });
}

// ---- Party Clips and clips of finished streams ------------------------------------------------

export function partyResult(candidate: Record<string, unknown>, path: string, now: Date): MultiStreamResult {
  return compact<MultiStreamResult>({
    id: `party-${String(candidate.candidate_id)}`,
    type: "party",
    title: text(candidate.title) ?? "Party Clip",
    path,
    created_at: now.toISOString(),
    stream_title: "Party Sync",
    duration: finite(candidate.duration) ? candidate.duration : undefined,
    score: finite(candidate.score) ? candidate.score : undefined,
    quality: pendingQuality(),
  });
}

export interface FinishedLiveJob {
  label: string;
  outputName?: string;
  outputGroup?: string;
  /** The item asked for one clip only (its title then carries no clip number). */
  singleClip: boolean;
  sourcePath?: string;
  metadataPath?: string;
}

/** A "clip_ready" of a finished stream processed as a video. */
export function finishedLiveResult(jobId: string, job: FinishedLiveJob, event: Record<string, unknown>, now: Date): MultiStreamResult {
  const clip = finite(event.clip) ? event.clip : 1;
  const name = text(job.outputName) ?? job.label;
  return compact<MultiStreamResult>({
    id: `highlight-${jobId}-${clip}`,
    type: "highlight",
    title: job.singleClip ? name : `${name} · Clip ${clip}`,
    path: String(event.path ?? ""),
    created_at: now.toISOString(),
    stream_title: text(job.outputGroup) ?? job.label,
    duration: finite(event.duration) ? event.duration : undefined,
    score: finite(event.trending_potential_score) ? event.trending_potential_score : finite(event.score) ? event.score : undefined,
    start: finite(event.start) ? event.start : undefined,
    end: finite(event.end) ? event.end : undefined,
    source_path: text(event.source_path) ?? job.sourcePath,
    metadata_path: text(event.metadata_path) ?? job.metadataPath,
    clip_index: clip,
    text: text(event.text),
    moment_id: text(event.moment_id),
    quality: pendingQuality(),
  });
}

/** A later "metadata_ready" of that job: the paths on every record of the job. */
export function withJobMetadata(list: readonly MultiStreamResult[], jobId: string, metadataPath: string, sourcePath?: string): MultiStreamResult[] {
  const prefix = `highlight-${jobId}-`;
  return list.map((record) =>
    record.id.startsWith(prefix) ? { ...record, metadata_path: metadataPath, ...(sourcePath ? { source_path: sourcePath } : {}) } : record,
  );
}

// ---- the Quality Gate's verdict --------------------------------------------------------------

/** Whether another record of the list repeats this one's moment or most of its source span. */
export function isDuplicateResult(record: MultiStreamResult, list: readonly MultiStreamResult[]): boolean {
  return list.some((other) => {
    if (other.id === record.id) return false;
    if (record.split_origin && other.split_origin === record.split_origin) return false;
    if (record.moment_id && other.moment_id === record.moment_id) return true;
    if (!record.source_path || other.source_path !== record.source_path) return false;
    if (![record.start, record.end, other.start, other.end].every(finite)) return false;
    const overlap = Math.min(record.end!, other.end!) - Math.max(record.start!, other.start!);
    const shorter = Math.min(record.end! - record.start!, other.end! - other.start!);
    return shorter > 0 && overlap >= DUPLICATE_OVERLAP * shorter - 1e-9;
  });
}

/**
 * The record after the host's answer. The answer's status may come as `status` or, from the
 * worker's own wording, `verdict`; any reason asks for a review, and a status other than "pass"
 * without reasons is a review as well.
 */
export function judgedResult(record: MultiStreamResult, answer: unknown, list: readonly MultiStreamResult[], now: Date): MultiStreamResult {
  const given = isPlainObject(answer) ? answer : {};
  const duplicate = isDuplicateResult(record, list);
  const reasons = [
    ...(Array.isArray(given.reasons) ? given.reasons.filter((reason): reason is string => typeof reason === "string") : []),
    ...(duplicate ? [DUPLICATE_REASON] : []),
  ];
  const status = text(given.status) ?? text(given.verdict);
  const hostScore = finite(given.score) ? given.score : undefined;
  const score = hostScore === undefined ? undefined : duplicate ? Math.max(0, hostScore - DUPLICATE_PENALTY) : hostScore;
  return {
    ...record,
    thumbnail_path: text(given.thumbnail_path) ?? record.thumbnail_path,
    quality: compact({
      status: reasons.length > 0 || status !== "pass" ? "review" : "pass",
      score,
      reasons,
      checked_at: text(given.checked_at) ?? now.toISOString(),
    }),
  } as MultiStreamResult;
}

export function failedQuality(record: MultiStreamResult, message: string, now: Date): MultiStreamResult {
  return { ...record, quality: { status: "failed", reasons: [QUALITY_FAILED_PREFIX + message], checked_at: now.toISOString() } };
}

// ---- record operations -----------------------------------------------------------------------

export const keptSeconds = (record: MultiStreamResult): number =>
  (record.duration ?? 0) - (record.trim_start ?? 0) - (record.trim_end ?? 0);

/** One trim set; unchanged for a bad value, a record without duration, or less than 0.5 s left. */
export function trimResult(record: MultiStreamResult, field: "start" | "end", seconds: number): MultiStreamResult {
  if (!finite(seconds) || seconds < 0 || !finite(record.duration)) return record;
  const trimStart = field === "start" ? seconds : record.trim_start ?? 0;
  const trimEnd = field === "end" ? seconds : record.trim_end ?? 0;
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

/** Seconds as minutes, a colon and two-digit seconds (rounded to whole seconds first). */
export function formatMinuteSeconds(seconds: number): string {
  const whole = Math.max(0, Math.round(finite(seconds) ? seconds : 0));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}
