// The rules of the dashboard's clip rows that need no host: keys and titles, rows of a loaded
// result, the highlight row of a queue item, the render badge, the Smart Timing checks and the
// path rules of opening a location.
import type { ClipRow } from "./queue/workerEventTypes";
import type { QueueItem } from "./queue/types";
import { finishedClipFields } from "./clipRecord";

export type { ClipRow };

export function clipKey(row: Pick<ClipRow, "job_id" | "clip">): string {
  return `${row.job_id ?? ""}:${row.clip}`;
}

export function clipNumber(clip: number): string {
  return String(clip).padStart(2, "0");
}

export function clipTitle(row: ClipRow, currentTitle: string): string {
  return `${clipNumber(row.clip)} - ${row.job_label || currentTitle || "Menyiapkan judul..."}`;
}

export function hasFile(row: ClipRow): boolean {
  return typeof row.path === "string" && row.path !== "";
}

export function isHighlightRow(row: ClipRow): boolean {
  return row.source_type === "highlight";
}

function num(value: unknown): number | undefined {
  if (value === null || value === undefined || value === "") return undefined;
  const n = Number(value);
  return Number.isFinite(n) ? n : undefined;
}

const text = (value: unknown): string => (typeof value === "string" ? value : "");

/** The fields a row keeps whatever an answer about its clip says. */
export function keepJobFields(row: ClipRow, answer: Record<string, unknown>): ClipRow {
  return {
    ...row,
    ...answer,
    job_id: row.job_id,
    clip: row.clip,
    job_label: row.job_label,
    job_metadata_path: row.job_metadata_path,
    job_output_dir: row.job_output_dir,
  } as ClipRow;
}

export interface LoadedResults {
  jobId: string;
  title: string;
  metadataPath: string;
  outputDir: string;
  sourceDuration: number;
  sourceQuality: { width: number; height: number; quality: "source" } | null;
  rows: ClipRow[];
}

/** The rows of a `load_clip_results` answer; `label` names the job when the answer has no title. */
export function rowsFromLoadedResults(answer: Record<string, unknown>, label: string): LoadedResults {
  const metadataPath = text(answer.metadata_path);
  const jobId = text(answer.job_id) || `restored:${metadataPath}`;
  const title = text(answer.title) || label;
  const outputDir = text(answer.output_dir);
  const clips = Array.isArray(answer.clips) ? answer.clips.filter((c): c is Record<string, unknown> => !!c && typeof c === "object") : [];
  const rows = clips.map((clip, index) => ({
    ...finishedClipFields(clip),
    clip: num(clip.clip) ?? index + 1,
    total_clips: clips.length,
    job_id: jobId,
    job_label: title,
    job_metadata_path: metadataPath,
    job_output_dir: outputDir,
  })) as ClipRow[];
  const source =
    answer.source_metadata && typeof answer.source_metadata === "object" ? (answer.source_metadata as Record<string, unknown>) : {};
  const width = num(source.width);
  const height = num(source.height);
  return {
    jobId,
    title,
    metadataPath,
    outputDir,
    sourceDuration: num(source.duration) ?? 0,
    sourceQuality: width && height ? { width, height, quality: "source" } : null,
    rows,
  };
}

/** Replaces every row of one job by the given rows (appended where the job had none). */
export function replaceJobRows(rows: ClipRow[], jobId: string, replacement: ClipRow[]): ClipRow[] {
  const at = rows.findIndex((row) => row.job_id === jobId);
  if (at < 0) return [...rows, ...replacement];
  const others = rows.filter((row) => row.job_id !== jobId);
  // Every row before the first of the job is another job's.
  return [...others.slice(0, at), ...replacement, ...others.slice(at)];
}

/** The highlight compilation of a queue item as a row of the results list. */
export function highlightRow(item: QueueItem): ClipRow {
  const outputDir = item.highlightMetadataPath ? parentFolder(item.highlightMetadataPath) : item.outputDir;
  return {
    clip: 1,
    total_clips: 1,
    stage: "completed",
    progress: 100,
    message: "",
    path: item.highlightPath,
    duration: item.highlightDuration,
    thumbnail_path: item.highlightThumbnail,
    job_id: `highlight-${item.id}`,
    job_label: `${item.label} — Highlight`,
    job_metadata_path: item.highlightMetadataPath,
    job_output_dir: outputDir,
    source_type: "highlight",
    highlight_segments: item.highlightSegments,
  };
}

/** The highlight rows of a restored queue: items whose highlight completed with a file. */
export function restoredHighlightRows(queue: QueueItem[]): ClipRow[] {
  return queue.filter((item) => item.highlightStatus === "completed" && item.highlightPath).map(highlightRow);
}

/** Puts a highlight row in place of the row of the same job, else at the end. */
export function withHighlightRow(rows: ClipRow[], row: ClipRow): ClipRow[] {
  return rows.some((r) => r.job_id === row.job_id) ? rows.map((r) => (r.job_id === row.job_id ? row : r)) : [...rows, row];
}

// ---- render badge -----------------------------------------------------------------------------

export function renderBadge(row: ClipRow): { label: string; tooltip: string } | null {
  if (row.stage !== "completed" || !row.render_encoder) return null;
  // A plain processor render is the usual case and gets no chip (its details still name the
  // back-ends); a graphics card's part is said in words.
  const label =
    row.render_pipeline === "gpu_native"
      ? "GPU"
      : row.render_pipeline === "gpu_hybrid"
        ? "GPU + CPU"
        : row.render_hardware
          ? "Encode GPU"
          : null;
  if (label === null) return null;
  const backends = row.render_backends as Record<string, unknown> | undefined;
  if (!backends || typeof backends !== "object") return { label, tooltip: `Dirender dengan ${text(row.render_encoder)}` };
  let tooltip = `Decode: ${text(backends.decode)} · Compose: ${text(backends.compose)}`;
  if (backends.overlay && backends.overlay !== "none") tooltip += ` · Overlay: ${text(backends.overlay)}`;
  if (backends.subtitle && backends.subtitle !== "none") tooltip += ` · Subtitle: ${text(backends.subtitle)}`;
  tooltip += ` · Encode: ${text(backends.encode)}`;
  const cpuStages = Array.isArray(backends.cpu_stages) ? backends.cpu_stages.map(String) : [];
  if (cpuStages.length > 0) tooltip += ` · Tahap CPU: ${cpuStages.join(", ")}`;
  if (text(backends.fallback_reason)) tooltip += ` · Fallback: ${text(backends.fallback_reason)}`;
  return { label, tooltip };
}

export function reviewLabel(row: ClipRow): string {
  if (row.review_status === "approved") return "Sudah ditinjau";
  if (row.review_status === "rejected") return "Ditolak";
  return "Belum ditinjau";
}

// ---- Smart Timing -----------------------------------------------------------------------------

export interface Draft {
  start: number;
  end: number;
}

export const TIMING_NOT_READY = "Metadata Smart Timing belum siap.";
export const TIMING_UNCHANGED = "Ubah start atau end sebelum render ulang.";
export const TIMING_OUT_OF_RANGE = "Start dan end harus mengapit peak dengan durasi minimal 5 detik.";

export function automaticBounds(row: ClipRow, draft: Draft | undefined): Draft {
  return {
    start: num(row.auto_start) ?? num(row.start) ?? 0,
    end: num(row.auto_end) ?? num(row.end) ?? draft?.end ?? 0,
  };
}

const near = (a: number, b: number | undefined) => b !== undefined && Math.abs(a - b) < 0.01;

export function draftUnchanged(row: ClipRow, draft: Draft): boolean {
  return near(draft.start, num(row.start)) && near(draft.end, num(row.end));
}

export function draftIsAutomatic(row: ClipRow, draft: Draft): boolean {
  const auto = automaticBounds(row, draft);
  return near(draft.start, auto.start) && near(draft.end, auto.end);
}

/** Why a timing request may not be sent, or null when it may. */
export function timingRefusal(
  row: ClipRow,
  draft: Draft | undefined,
  options: { reset: boolean; force: boolean; sourceDuration: number },
): string | null {
  if (!row.job_metadata_path || !draft) return TIMING_NOT_READY;
  if (!options.reset && !options.force && draftUnchanged(row, draft)) return TIMING_UNCHANGED;
  if (options.reset) return null;
  const peak = num(row.peak);
  const length = draft.end - draft.start;
  const fits =
    draft.start >= 0 &&
    (options.sourceDuration > 0 ? draft.end <= options.sourceDuration + 0.01 : true) &&
    length >= 5 &&
    length <= 480 &&
    (peak === undefined || (draft.start <= peak && peak <= draft.end));
  return fits ? null : TIMING_OUT_OF_RANGE;
}

/** The slider ranges of a clip with a peak. */
export function sliderRanges(row: ClipRow, draft: Draft, sourceDuration: number): { start: [number, number]; end: [number, number] } {
  const peak = num(row.peak) ?? 0;
  const auto = automaticBounds(row, draft);
  const endLimit = sourceDuration > 0 ? Math.min(sourceDuration, auto.end + 30) : auto.end + 30;
  return {
    start: [Math.max(0, auto.start - 30), Math.max(0, peak - 1)],
    end: [peak + 1, Math.max(peak + 1, endLimit)],
  };
}

// ---- locations --------------------------------------------------------------------------------

/** A path as the opener takes it: trimmed, without the Windows long-path prefixes. */
export function normaliseOpenPath(path: string): string {
  const trimmed = path.trim();
  if (trimmed.startsWith("\\\\?\\UNC\\")) return `\\\\${trimmed.slice(8)}`;
  if (trimmed.startsWith("\\\\?\\")) return trimmed.slice(4);
  return trimmed;
}

/** The folder holding a path; a drive root keeps its backslash ("C:\"). */
export function parentFolder(path: string): string {
  const stripped = path.replace(/[\\/]+$/, "");
  const at = Math.max(stripped.lastIndexOf("\\"), stripped.lastIndexOf("/"));
  if (at < 0) return "";
  const parent = stripped.slice(0, at);
  if (/^[A-Za-z]:$/.test(parent)) return `${parent}\\`;
  return parent === "" ? stripped[0] : parent;
}
