// Opening the Edit Workspace for a dashboard clip: the stable editor id of its clip key, the
// launch record, the window; when no window can be opened, the in-window editor instead.
import { STORAGE_KEYS, readStored } from "../common/storage";
import { defaultOpenDeps, openEditorWindow, stableEditorId, type EditorLaunch, type OpenEditorDeps } from "../common/editorLaunch";
import { clipKey, type ClipRow } from "../common/clipRows";
import { resultsActions } from "../common/results/resultsRuntime";

let focusBeforeFallback: Element | null = null;

export function clipLaunch(row: ClipRow, kind: "clip" | "highlight", renderOutputDir: string): EditorLaunch {
  const key = clipKey(row);
  const editorId = stableEditorId(kind, key);
  return kind === "clip"
    ? { editorId, kind, clip: { ...row }, clipKeyValue: key, renderOutputDir }
    : { editorId, kind, clip: { ...row }, clipKeyValue: key };
}

export async function openClipEditor(
  row: ClipRow,
  kind: "clip" | "highlight",
  _shell?: unknown,
  deps?: (fallback: () => void) => OpenEditorDeps,
): Promise<boolean> {
  focusBeforeFallback = document.activeElement;
  const actions = resultsActions();
  const key = clipKey(row);
  // The clip must still be among the results.
  const current = actions.rows().find((candidate) => clipKey(candidate) === key);
  if (!current) return false;
  const launch = clipLaunch(current, kind, readStored(STORAGE_KEYS.renderOutputDir, ""));
  const fallback = () => actions.set({ fallbackEditor: { kind, key } });
  return openEditorWindow(launch, (deps ?? defaultOpenDeps)(fallback));
}

/** Closes the in-window editor and gives the focus back where it was. */
export function closeFallbackEditor(): void {
  resultsActions().set({ fallbackEditor: null });
  const target = focusBeforeFallback;
  focusBeforeFallback = null;
  if (target instanceof HTMLElement && target.isConnected) target.focus();
}
