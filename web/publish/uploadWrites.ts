// The stored parts of the upload queue's state (the queue, the consent, the schedule and the
// choices on the page): each written a moment after it changes, and all at once when the page
// goes away.
import { LIST_WRITE_DELAY, STORAGE_KEYS, WRITE_DELAY, storeNow } from "../common/storage";
import type { UploadSnapshot } from "./uploadState";

export class UploadWrites {
  private readonly timers = new Map<string, number>();

  /** `current` answers the state as it is now (what a flush writes). */
  constructor(private readonly current: () => UploadSnapshot) {}

  /** Schedules the writes of the stored parts `fields` changed between the two states. */
  storeChanges(before: UploadSnapshot, fields: Partial<UploadSnapshot>, after: UploadSnapshot): void {
    if (fields.consent !== undefined && fields.consent !== before.consent)
      this.later(STORAGE_KEYS.uploadConsent, after.consent, WRITE_DELAY);
    if (fields.schedule && fields.schedule !== before.schedule) this.later(STORAGE_KEYS.scheduleConfig, after.schedule, WRITE_DELAY);
    if (fields.scheduleMode && fields.scheduleMode !== before.scheduleMode)
      this.later(STORAGE_KEYS.youtubeScheduleMode, after.scheduleMode, WRITE_DELAY);
    if (fields.activePlatform && fields.activePlatform !== before.activePlatform)
      this.later(STORAGE_KEYS.activeUploadPlatform, after.activePlatform, WRITE_DELAY);
    if (fields.connections && fields.connections.active !== before.connections.active) {
      this.later(STORAGE_KEYS.activeUploadAccounts, after.connections.active, WRITE_DELAY);
    }
    if (fields.items !== undefined && fields.items !== before.items) this.later(STORAGE_KEYS.uploadQueue, after.items, LIST_WRITE_DELAY);
  }

  private later(key: string, value: unknown, delay: number): void {
    const pending = this.timers.get(key);
    if (pending !== undefined) window.clearTimeout(pending);
    this.timers.set(
      key,
      window.setTimeout(() => {
        this.timers.delete(key);
        storeNow(key, value);
      }, delay),
    );
  }

  /** Writes every pending value now, as the state holds it. */
  flush(): void {
    const state = this.current();
    for (const [key, timer] of this.timers) {
      window.clearTimeout(timer);
      const value =
        key === STORAGE_KEYS.uploadQueue
          ? state.items
          : key === STORAGE_KEYS.uploadConsent
            ? state.consent
            : key === STORAGE_KEYS.scheduleConfig
              ? state.schedule
              : key === STORAGE_KEYS.youtubeScheduleMode
                ? state.scheduleMode
                : key === STORAGE_KEYS.activeUploadPlatform
                  ? state.activePlatform
                  : state.connections.active;
      storeNow(key, value);
    }
    this.timers.clear();
  }

  /** Drops the pending writes (the store stops). */
  cancel(): void {
    for (const timer of this.timers.values()) window.clearTimeout(timer);
    this.timers.clear();
  }
}
