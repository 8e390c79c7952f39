// A finished clip offered for publishing: what the results pages hand to the upload page's picker.
import type { ClipRow } from "./queue/workerEventTypes";

/** A finished clip offered for publishing. */
export interface PublishCandidate {
  key: string;
  path: string;
  label: string;
  durationSec: number;
  thumbnail?: string;
  text: string;
  source: string;
}

function durationOf(row: Record<string, unknown>): number {
  const duration = Number(row.duration);
  const value = Number.isFinite(duration) && duration > 0 ? duration : Number(row.end) - Number(row.start);
  return Math.max(1, Math.round(Number.isFinite(value) ? value : 1));
}

/** A finished dashboard clip as a publish candidate; null for a clip without file or not completed. */
export function candidateFromClipRow(row: ClipRow, currentTitle: string): PublishCandidate | null {
  if (row.stage !== "completed" || typeof row.path !== "string" || !row.path) return null;
  const source = row.job_label || currentTitle;
  return {
    key: `${row.job_id}:${row.clip}`,
    path: row.path,
    label: `${String(row.clip).padStart(2, "0")} - ${source || "Menyiapkan judul..."}`,
    durationSec: durationOf(row),
    ...(typeof row.thumbnail_path === "string" && row.thumbnail_path ? { thumbnail: row.thumbnail_path } : {}),
    text: typeof row.text === "string" ? row.text : "",
    source,
  };
}
