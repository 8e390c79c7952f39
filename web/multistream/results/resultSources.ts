// How each source becomes result records: finished hook clips, unfinished hook items, Party
// Clips, and clips of finished streams.
import { isPlainObject } from "../../common/storage";
import { hookFeedOrder, stageLabel, type HookQueueItem, type HookQueueView } from "../hookQueueRules";
import { compact, finite, text } from "../../common/fieldValues";
import {
  pendingQuality,
  PENDING_HOOK_FAILED,
  PENDING_RENDERING,
  PENDING_WAITING,
  SEEN_KEPT,
  type MultiStreamResult,
} from "./resultRecords";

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
      const stage = waiting ? PENDING_WAITING : (text(item.message) ?? (stageLabel(item.stage) || PENDING_RENDERING));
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
export function withJobMetadata(
  list: readonly MultiStreamResult[],
  jobId: string,
  metadataPath: string,
  sourcePath?: string,
): MultiStreamResult[] {
  const prefix = `highlight-${jobId}-`;
  return list.map((record) =>
    record.id.startsWith(prefix) ? { ...record, metadata_path: metadataPath, ...(sourcePath ? { source_path: sourcePath } : {}) } : record,
  );
}
