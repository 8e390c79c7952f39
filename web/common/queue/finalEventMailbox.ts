// Final worker events ("job_completed", "job_failed", "job_cancelled") meet the queue runner
// here. An event may arrive before the runner waits for it (the worker can finish before the
// start command's answer is handled) or after; either way it is delivered exactly once.
// A job id counts as consumed only once its first final event has been delivered — to a waiter
// or into the mailbox — so a wait that begins first can never cause the event to be dropped.
// Repeats are recognised by the separate "final seen" set.
import type { WorkerEvent } from "./types";

const SEEN_LIMIT = 500;

export class FinalEventMailbox {
  private readonly mailbox = new Map<string, WorkerEvent>();
  private readonly waiters = new Map<string, Array<(event: WorkerEvent) => void>>();
  private readonly seen = new Set<string>();

  /** True when a final event of the job was delivered before. */
  hasSeen(jobId: string): boolean {
    return this.seen.has(jobId);
  }

  /**
   * Hands over a job's final event. Answers false (and changes nothing) for a repeat.
   */
  deliver(jobId: string, event: WorkerEvent): boolean {
    if (this.seen.has(jobId)) return false;
    this.seen.add(jobId);
    if (this.seen.size > SEEN_LIMIT) {
      // Forget the oldest ids; a repeat that late is no longer plausible.
      const oldest = this.seen.values().next().value;
      if (oldest !== undefined && oldest !== jobId) this.seen.delete(oldest);
    }
    const waiting = this.waiters.get(jobId);
    if (waiting && waiting.length > 0) {
      this.waiters.delete(jobId);
      for (const resolve of waiting) resolve(event);
      return true;
    }
    this.mailbox.set(jobId, event);
    if (this.mailbox.size > SEEN_LIMIT) {
      const oldest = this.mailbox.keys().next().value;
      if (oldest !== undefined && oldest !== jobId) this.mailbox.delete(oldest);
    }
    return true;
  }

  /** Resolves with the job's final event: at once when it already came, else when it comes. */
  wait(jobId: string): Promise<WorkerEvent> {
    const kept = this.mailbox.get(jobId);
    if (kept) {
      this.mailbox.delete(jobId);
      return Promise.resolve(kept);
    }
    return new Promise((resolve) => {
      const list = this.waiters.get(jobId) ?? [];
      list.push(resolve);
      this.waiters.set(jobId, list);
    });
  }

  /** Number of events kept for nobody yet (for tests and diagnostics). */
  keptCount(): number {
    return this.mailbox.size;
  }
}
