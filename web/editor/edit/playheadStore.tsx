// The playhead's time, kept out of the workspace's state: what shows the time (the playhead line,
// the timecode, the output preview, the analysis overlay, the panels that read the playhead)
// subscribes to it, so that a move renders only those and not the whole workspace.
import { useSyncExternalStore, type ReactNode } from "react";

export interface PlayheadStore {
  get(): number;
  /** Moves the playhead; subscribers are told only when the time changes. */
  set(t: number): void;
  subscribe(listener: () => void): () => void;
}

export function createPlayheadStore(initial: number): PlayheadStore {
  let time = initial;
  const listeners = new Set<() => void>();
  return {
    get: () => time,
    set(t) {
      if (Object.is(t, time)) return;
      time = t;
      for (const listener of [...listeners]) listener();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

const never = () => () => {};
const zero = () => 0;

/** The playhead's time, rendering the caller again at every move; 0 and no renders when not `when`. */
export function usePlayheadTime(store: PlayheadStore, when = true): number {
  return useSyncExternalStore(when ? store.subscribe : never, when ? store.get : zero);
}

/** Renders `children` with the playhead's time, again (alone) at every move. */
export function AtPlayhead({ store, children }: { store: PlayheadStore; children: (t: number) => ReactNode }) {
  const t = usePlayheadTime(store);
  return <>{children(t)}</>;
}
