// The main window's answer to an editor's "edit-workspace-highlight-render": the highlight
// compilation of the source queue item runs again with the edited selection of segments.
import type { QueueEngine } from "../queue/queueEngine";
import { itemSourcePath } from "../queue/types";

export const HIGHLIGHT_SOURCE_MISSING = "Antrean sumber Highlight tidak ditemukan. Hasil lama tetap aman.";
export const HIGHLIGHT_QUEUED = "Render ulang Highlight masuk antrean.";

const obj = (value: unknown): Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {};

const jsonText = (value: unknown): string | null | undefined =>
  value === undefined ? undefined : value === null ? null : typeof value === "string" ? value : JSON.stringify(value);

/** The selection text of a mapping: one entry per segment, in order. */
export function highlightSelection(mapping: unknown): string {
  const segments = Array.isArray(obj(mapping).segments) ? (obj(mapping).segments as unknown[]) : [];
  const clips = segments.map((segment) => {
    const s = obj(segment);
    return { match_id: s.source_id, source: s.source_path, start: s.source_start, end: s.source_end };
  });
  return JSON.stringify({ clips });
}

/** Starts the re-run; answers whether it started (the launch record is removed only then). */
export function rerunHighlight(
  engine: Pick<QueueEngine, "item" | "startHighlightForItem" | "getSnapshot">,
  payload: Record<string, unknown>,
  status: (text: string) => void,
): boolean {
  const itemId = String(obj(payload.clip).job_id ?? "").replace(/^highlight-/, "");
  const item = engine.item(itemId);
  if (!item) {
    status(HIGHLIGHT_SOURCE_MISSING);
    return false;
  }
  if (!itemSourcePath(item) || engine.getSnapshot().busy) return false;
  const edit = obj(payload.edit);
  void engine.startHighlightForItem(item, highlightSelection(payload.mapping), {
    backgroundMusic: jsonText(edit.backgroundMusic),
    intro: jsonText(edit.intro),
  });
  status(HIGHLIGHT_QUEUED);
  return true;
}
