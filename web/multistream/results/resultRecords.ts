// The multi-stream result record and the catalogue's limits and texts; the rules over records
// live beside it: storedResults (the stored list), resultSources (how each source becomes
// records), qualityVerdict (the duplicate rule and the Quality Gate's verdict) and resultEdits
// (trim, split, merge settings, reordering, selection).
import { finite } from "../../common/fieldValues";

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

export const pendingQuality = (): ResultQuality => ({ status: "pending", reasons: [] });
/** Seconds as minutes, a colon and two-digit seconds (rounded to whole seconds first). */
export function formatMinuteSeconds(seconds: number): string {
  const whole = Math.max(0, Math.round(finite(seconds) ? seconds : 0));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}
