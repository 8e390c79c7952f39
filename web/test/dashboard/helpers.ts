// Shared set-up of the dashboard tests: queue items, and a dashboard store wired to a fake host.
import { vi } from "vitest";
import type { PendingCommandName } from "../../host/commands";
import { installFakeHost, Refusal, type Answer, type FakeHost } from "../fakeHost";
import { defaultSettings } from "../../common/jobOptions";
import { DashboardStore, type DashboardStoreOptions } from "../../common/queue/dashboardStore";
import { resumeKeyFor } from "../../common/queue/resumeKey";
import type { QueueItem } from "../../common/queue/types";

export function makeItem(id: string, overrides: Partial<QueueItem> = {}): QueueItem {
  const source = overrides.source ?? "local";
  const value = overrides.value ?? (source === "local" ? `/videos/${id}.mp4` : `https://www.youtube.com/watch?v=${id}`);
  return {
    id,
    label: id,
    source,
    value,
    resumeKey: resumeKeyFor(value),
    status: "waiting",
    progress: 0,
    options: defaultSettings(),
    origin: "dashboard",
    customized: false,
    attempt: 0,
    ...overrides,
  };
}

export interface Harness {
  host: FakeHost;
  store: DashboardStore;
  notices: string[];
  errors: (string | null)[];
  /** Lets promises and due timers run. */
  tick: (ms?: number) => Promise<void>;
  status: (id: string) => string | undefined;
  emit: (payload: Record<string, unknown>) => void;
}

export async function harness(
  answers: Record<string, Answer>,
  queue: QueueItem[] = [],
  options: DashboardStoreOptions = {},
  landed: PendingCommandName[] = [],
): Promise<Harness> {
  const host = installFakeHost({ answers: { show_system_notification: null, ...answers }, landed });
  const notices: string[] = [];
  const errors: (string | null)[] = [];
  const store = new DashboardStore({ showNotice: (text) => notices.push(text), showError: (text) => errors.push(text), ...options }, queue);
  await store.listen();
  return {
    host,
    store,
    notices,
    errors,
    tick: (ms = 0) => vi.advanceTimersByTimeAsync(ms).then(() => undefined),
    status: (id) => store.engine.item(id)?.status,
    emit: (payload) => host.emit("worker-event", payload),
  };
}

/**
 * An answer that hands out the given results in order: a Refusal fails the call with its value, a
 * string marked "!" with that message and the host's generic code.
 */
export function sequence(...results: unknown[]): Answer {
  let index = 0;
  return () => {
    const result = results[Math.min(index, results.length - 1)];
    index += 1;
    if (result instanceof Refusal) return Promise.reject(result.value);
    if (typeof result === "string" && result.startsWith("!")) return Promise.reject(new Refusal(result.slice(1)).value);
    return result;
  };
}
