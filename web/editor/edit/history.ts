// The edit history of one editor: up to 50 snapshots of the edited values and an index into them.
// Recording happens 400 ms after the last change (the caller's timer); a skip mark set by a load,
// an undo or a redo marks the next recording as that step's own, so restoring a snapshot is not
// itself recorded as a new step.
import { SNAPSHOT_FIELDS, type EditSnapshot, type EditValues } from "./types";

export const HISTORY_LIMIT = 50;
export const HISTORY_DELAY_MS = 400;

export interface EditHistory {
  snapshots: EditSnapshot[];
  index: number;
  skip: boolean;
}

export function snapshotOf(values: EditValues): EditSnapshot {
  const snapshot = {} as Record<string, unknown>;
  for (const field of SNAPSHOT_FIELDS) snapshot[field] = values[field];
  return snapshot as EditSnapshot;
}

/** A history of one snapshot of the loaded state, with the skip mark set. */
export function resetHistory(values: EditValues): EditHistory {
  return { snapshots: [snapshotOf(values)], index: 0, skip: true };
}

const NUMERIC = new Set(["start", "end", "cropZoom", "cropPanX", "cropPanY"]);
const LISTS = new Set(["cropKeyframes", "automationCorrections", "subtitleCues", "layoutMap"]);

export function sameSnapshot(a: EditSnapshot, b: EditSnapshot): boolean {
  return SNAPSHOT_FIELDS.every((field) => {
    const x = a[field];
    const y = b[field];
    if (NUMERIC.has(field)) return Math.abs(Number(x) - Number(y)) <= 0.001;
    if (LISTS.has(field)) return JSON.stringify(x ?? null) === JSON.stringify(y ?? null);
    return x === y;
  });
}

/**
 * The history after the quiet period following a change. The skip mark swallows only the
 * recording of the load (or the undo or redo) itself: an edit made before that recording fired
 * differs from the snapshot at the index and is recorded.
 */
export function recordHistory(history: EditHistory, values: EditValues): EditHistory {
  const current = snapshotOf(values);
  const at = history.snapshots[history.index];
  if (at && sameSnapshot(at, current)) return history.skip ? { ...history, skip: false } : history;
  const snapshots = [...history.snapshots.slice(0, history.index + 1), current].slice(-HISTORY_LIMIT);
  return { snapshots, index: snapshots.length - 1, skip: false };
}

export const canUndo = (history: EditHistory) => history.index > 0;
export const canRedo = (history: EditHistory) => history.index < history.snapshots.length - 1;

/** Moves the index by one step; answers the new history and the snapshot to restore, or null. */
export function stepHistory(history: EditHistory, direction: -1 | 1): { history: EditHistory; snapshot: EditSnapshot } | null {
  const index = history.index + direction;
  if (index < 0 || index >= history.snapshots.length) return null;
  return { history: { ...history, index, skip: true }, snapshot: history.snapshots[index]! };
}
