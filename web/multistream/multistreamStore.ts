// The main window's multi-stream model (watched streams, parties, candidates, warnings, merge
// progress), kept at module level so the manager's events are followed whichever page shows.
// The watched-stream list is stored 400 ms after a change and comes back stopped after a restart.
import { useSyncExternalStore } from "react";
import { LIST_WRITE_DELAY, STORAGE_KEYS, readStored, storeLater } from "../common/storage";
import { emptyModel, type MultistreamModel } from "./eventIntake";
import { restoreSessions, type StreamSession } from "./sessions";

export class MultistreamStore {
  private model: MultistreamModel;
  private readonly listeners = new Set<() => void>();

  constructor(sessions: StreamSession[]) {
    this.model = emptyModel(sessions);
  }

  readonly current = (): MultistreamModel => this.model;

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  update(change: (model: MultistreamModel) => MultistreamModel): void {
    const next = change(this.model);
    if (next === this.model) return;
    const sessionsChanged = next.sessions !== this.model.sessions;
    this.model = next;
    if (sessionsChanged) this.persistSessions();
    for (const listener of [...this.listeners]) listener();
  }

  updateSessions(change: (sessions: StreamSession[]) => StreamSession[]): void {
    this.update((model) => ({ ...model, sessions: change(model.sessions) }));
  }

  private persistSessions(): void {
    storeLater(STORAGE_KEYS.multistreamSession, () => this.model.sessions, LIST_WRITE_DELAY);
  }
}

let store: MultistreamStore | null = null;

/** The window's store, created with the stored sessions on first use. */
export function multistreamStore(): MultistreamStore {
  store ??= new MultistreamStore(restoreSessions(readStored<unknown>(STORAGE_KEYS.multistreamSession, [])));
  return store;
}

/** Forgets the store (tests). */
export function resetMultistreamStore(): void {
  store = null;
}

export function useMultistreamModel(): MultistreamModel {
  const current = multistreamStore();
  return useSyncExternalStore(current.subscribe, current.current);
}
