// The watched streams' own lines in the activity log (a stream that could not be read, one that
// ended), beside the hook queue's. Kept for the window's life, newest last, bounded like the
// hook queue's log.
import { useSyncExternalStore } from "react";

export interface StreamLogEntry {
  id: string;
  /** Milliseconds since the epoch. */
  at: number;
  text: string;
}

export const STREAM_LOG_KEPT = 200;

export class StreamLogStore {
  private entries: readonly StreamLogEntry[] = [];
  private seq = 0;
  private readonly listeners = new Set<() => void>();

  constructor(private readonly now: () => number = Date.now) {}

  readonly current = (): readonly StreamLogEntry[] => this.entries;

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** Forgets every entry (tests). */
  reset(): void {
    this.entries = [];
    for (const listener of [...this.listeners]) listener();
  }

  add(text: string): void {
    this.seq += 1;
    this.entries = [...this.entries, { id: `stream-${this.seq}`, at: this.now(), text }].slice(-STREAM_LOG_KEPT);
    for (const listener of [...this.listeners]) listener();
  }
}

/** The window's one stream log. */
export const streamLog = new StreamLogStore();

export function useStreamLog(): readonly StreamLogEntry[] {
  return useSyncExternalStore(streamLog.subscribe, streamLog.current);
}
