// Opening a multi-stream result for editing. A result that is one clip of a result folder (it
// has a metadata path and a clip number, and is not a merge project) opens in the clip's Edit
// Workspace, as a clip record made from it; any other opens in the result dialog. Both open in an
// Edit Workspace window; when no window can be opened, the results page shows the same editor
// inside the main window instead.
import { STORAGE_KEYS, readStored } from "../../common/storage";
import { defaultOpenDeps, openEditorWindow, stableEditorId, type EditorLaunch, type OpenEditorDeps } from "../../common/editorLaunch";
import { clipKey, parentFolder, type ClipRow } from "../../common/clipRows";
import type { MultiStreamResult } from "./resultRecords";
import { resultsStore } from "./resultsStore";

export const MULTISTREAM_JOB_PREFIX = "multistream:";

/** Which editor a result opens in (and so which in-window editor stands in for the window). */
export interface ResultEditorTarget {
  kind: "clip" | "multistream";
  resultId: string;
}

/** Whether the result is a single clip of a result folder that the clip editor can re-render. */
export function mapsToClip(record: MultiStreamResult): boolean {
  return !!record.metadata_path && typeof record.clip_index === "number" && Number.isFinite(record.clip_index) && !record.project;
}

/** The clip record the clip editor works on for a result that maps to a clip. */
export function clipFromResult(record: MultiStreamResult): ClipRow {
  const metadataPath = record.metadata_path ?? "";
  const optional = (field: "duration" | "start" | "end" | "text" | "moment_id" | "score") =>
    record[field] !== undefined ? { [field]: record[field] } : {};
  return {
    clip: record.clip_index ?? 1,
    total_clips: 1,
    stage: "completed",
    progress: 100,
    message: "Ready",
    path: record.path,
    ...optional("duration"),
    ...optional("start"),
    ...optional("end"),
    ...optional("text"),
    ...optional("moment_id"),
    ...optional("score"),
    job_id: `${MULTISTREAM_JOB_PREFIX}${record.id}`,
    job_label: record.title,
    job_metadata_path: metadataPath,
    job_output_dir: parentFolder(metadataPath),
  };
}

/**
 * What the clip editor of a result that maps to a clip gets: the clip, its key, and the render
 * folder (the result folder, else the main window's render folder `renderOutputDir`).
 */
export function clipEditing(
  record: MultiStreamResult,
  renderOutputDir: string,
): { clip: ClipRow; clipKeyValue: string; renderOutputDir: string } {
  const clip = clipFromResult(record);
  return { clip, clipKeyValue: clipKey(clip), renderOutputDir: clip.job_output_dir || renderOutputDir };
}

/** The launch record of a result's editor; `renderOutputDir` is the main window's render folder. */
export function resultEditorLaunch(record: MultiStreamResult, renderOutputDir: string): EditorLaunch {
  if (mapsToClip(record)) {
    const editing = clipEditing(record, renderOutputDir);
    return { editorId: stableEditorId("clip", editing.clipKeyValue), kind: "clip", ...editing, clip: { ...editing.clip } };
  }
  return { editorId: stableEditorId("multistream", record.id), kind: "multistream", result: { ...record } };
}

let focusBeforeFallback: Element | null = null;

/**
 * Opens the result's editor window (nothing happens when the result left the list meanwhile);
 * `showFallback` shows the in-window editor when no window can be opened.
 */
export async function openResultEditor(
  resultId: string,
  showFallback: (target: ResultEditorTarget) => void,
  deps?: (fallback: () => void) => OpenEditorDeps,
): Promise<boolean> {
  focusBeforeFallback = document.activeElement;
  const record = resultsStore().record(resultId);
  if (!record) return false;
  const launch = resultEditorLaunch(record, readStored(STORAGE_KEYS.renderOutputDir, ""));
  const fallback = () => showFallback({ kind: launch.kind === "clip" ? "clip" : "multistream", resultId });
  return openEditorWindow(launch, (deps ?? defaultOpenDeps)(fallback));
}

/** After the in-window editor closed: the focus goes back where it was, when that is still shown. */
export function restoreFocusAfterFallback(): void {
  const target = focusBeforeFallback;
  focusBeforeFallback = null;
  if (target instanceof HTMLElement && target.isConnected) target.focus();
}
