// The hook queue's mirror: snapshots and numbered changes in any order, exactly one resync on a
// gap, progress that never goes back, the activity log, and one event per accepted change.
import { afterEach, describe, expect, it, vi } from "vitest";
import { HookQueueStore, startHookQueueSync } from "../../multistream/hookQueueStore";
import {
  applyHookEvent,
  hookCounts,
  hookFeedOrder,
  hookQueueOrder,
  INITIAL_VIEW,
  logText,
  type HookQueueItem,
} from "../../multistream/hookQueueRules";
import { installFakeHost, type FakeHost } from "../fakeHost";

const BUDGET = { capacity: 2, active: 0, multistream: 0, dashboard: 0, party: 0 };
const item = (id: string, fields: Partial<HookQueueItem> = {}): HookQueueItem => ({
  id,
  status: "QUEUED",
  output_name: `Klip ${id}`,
  ...fields,
});
const snapshot = (seq: number, items: HookQueueItem[] = [], fields: Record<string, unknown> = {}) => ({
  type: "snapshot",
  seq,
  paused: false,
  concurrency: 2,
  has_settings: true,
  budget: BUDGET,
  items,
  ...fields,
});
const job = (seq: number, event: string, fields: Partial<HookQueueItem> & { id: string }) => ({
  type: "job",
  seq,
  event,
  item: item(fields.id, fields),
});

/** A snapshot fetch the test answers by hand, counting the requests. */
function manualFetch() {
  const requests: { resolve(value: unknown): void; reject(reason: unknown): void }[] = [];
  const fetch = () => new Promise((resolve, reject) => requests.push({ resolve, reject }));
  return { fetch, requests };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("hook queue sequence and snapshot rules", () => {
  it("replays only the buffered changes newer than the first snapshot", () => {
    const store = new HookQueueStore(manualFetch().fetch, () => 1000);
    store.apply(job(5, "JOB_CREATED", { id: "a" }));
    store.apply(job(6, "JOB_CREATED", { id: "b" }));
    store.apply(job(7, "JOB_CREATED", { id: "c", hook_score: 81.6 }));
    expect(store.current()).toMatchObject({ ready: false, pending: { length: 3 } });
    store.apply(snapshot(6, [item("a"), item("b")]));
    const view = store.current();
    expect(view).toMatchObject({ ready: true, stale: false, seq: 7, pending: [] });
    expect(Object.keys(view.items)).toEqual(["a", "b", "c"]);
    expect(view.log.map((entry) => entry.text)).toEqual(["Hook terdeteksi: Klip c (skor 82)"]);
  });

  it("keeps the last 500 changes before the first snapshot and replays them in order", () => {
    const store = new HookQueueStore(manualFetch().fetch);
    for (let seq = 1; seq <= 501; seq++) store.apply({ type: "removed", event: "JOB_REMOVED", seq, ids: [] });
    expect(store.current().pending.map((e) => e.seq)).toEqual(Array.from({ length: 500 }, (_, i) => i + 2));
    store.apply(snapshot(0));
    expect(store.current().seq).toBe(501);
  });

  it("fetches exactly one snapshot on a gap, keeps applying meanwhile, and keeps only the changes newer than the snapshot", async () => {
    const { fetch, requests } = manualFetch();
    const store = new HookQueueStore(fetch);
    store.apply(snapshot(10, [item("a", { status: "RENDERING", progress: 10 })]));
    store.apply(job(12, "JOB_CREATED", { id: "b" }));
    expect(store.current()).toMatchObject({ stale: true, seq: 12 });
    expect(requests).toHaveLength(1);
    store.apply(job(13, "JOB_CREATED", { id: "c" }));
    store.apply(job(15, "JOB_CREATED", { id: "d" }));
    expect(store.current().seq).toBe(15);
    expect(requests).toHaveLength(1);

    // The answer was taken at 14, before the change 15 was sent: it replaces the view, and the
    // change 15 that reached the page meanwhile goes on top of it again.
    requests[0].resolve({
      seq: 14,
      paused: true,
      concurrency: 3,
      has_settings: true,
      budget: BUDGET,
      items: [item("a"), item("b"), item("c")],
    });
    await flush();
    expect(store.current()).toMatchObject({ stale: false, seq: 15, paused: true, concurrency: 3 });
    expect(Object.keys(store.current().items)).toEqual(["a", "b", "c", "d"]);
    store.apply(job(14, "JOB_CREATED", { id: "old" }));
    expect(store.current().items.old).toBeUndefined();
    store.apply(job(15, "JOB_CREATED", { id: "d" }));
    expect(store.current()).toMatchObject({ seq: 15, stale: false });
    expect(requests).toHaveLength(1);
  });

  it("keeps an item's completion that arrives while a snapshot is on its way, logged once; a hole among such changes fetches again", async () => {
    const { fetch, requests } = manualFetch();
    const store = new HookQueueStore(fetch, () => 1000);
    store.apply(snapshot(1, [item("a", { status: "RENDERING", progress: 40 })]));
    store.apply(job(3, "JOB_PROGRESS", { id: "a", status: "RENDERING", progress: 60 }));
    expect(requests).toHaveLength(1);
    // The host answers with what it had at 3; the completion (4) reaches the page first.
    store.apply(job(4, "JOB_COMPLETED", { id: "a", status: "READY", progress: 100, output_path: "/out/a.mp4" }));
    const logged = store.current().log.length;
    requests[0].resolve(snapshot(3, [item("a", { status: "RENDERING", progress: 60 })]));
    await flush();
    expect(store.current()).toMatchObject({ seq: 4, stale: false, items: { a: { status: "READY", output_path: "/out/a.mp4" } } });
    expect(store.current().log).toHaveLength(logged);
    expect(requests).toHaveLength(1);

    // A change lost among them (6 never came) leaves the view stale: one more snapshot.
    store.apply(job(6, "JOB_CREATED", { id: "b" }));
    expect(requests).toHaveLength(2);
    store.apply(job(8, "JOB_CREATED", { id: "c" }));
    requests[1].resolve(snapshot(6, [item("a", { status: "READY" }), item("b")]));
    await flush();
    expect(store.current()).toMatchObject({ seq: 8, stale: true });
    expect(Object.keys(store.current().items)).toEqual(["a", "b", "c"]);
    expect(requests).toHaveLength(3);
  });

  it("a failed fetch leaves the view stale, and the next accepted change fetches again", async () => {
    const { fetch, requests } = manualFetch();
    const store = new HookQueueStore(fetch);
    store.apply(snapshot(1));
    store.apply(job(3, "JOB_CREATED", { id: "a" }));
    requests[0].reject("Antrean hook belum siap.");
    await flush();
    expect(store.current().stale).toBe(true);
    store.apply(job(3, "JOB_CREATED", { id: "a" })); // a duplicate starts nothing
    expect(requests).toHaveLength(1);
    store.apply(job(4, "JOB_QUEUED", { id: "a" }));
    expect(requests).toHaveLength(2);
  });

  it("ignores a plain snapshot that is not newer, but applies a forced one", () => {
    const ready = applyHookEvent(INITIAL_VIEW, snapshot(5, [item("a")]), 0);
    expect(applyHookEvent(ready, snapshot(5, []), 0)).toBe(ready);
    expect(applyHookEvent(ready, snapshot(3, []), 0, true)).toMatchObject({ seq: 3, items: {} });
  });
});

describe("hook queue changes", () => {
  const base = applyHookEvent(
    INITIAL_VIEW,
    snapshot(1, [item("r", { status: "RENDERING", progress: 55, stage: "rendering" }), item("done", { status: "READY", progress: 100 })]),
    0,
  );

  it("progress never goes back, and a finished or unknown item only advances seq", () => {
    const next = applyHookEvent(
      base,
      { type: "progress", event: "JOB_PROGRESS", seq: 2, id: "r", progress: 40, status: "CAPTIONS", stage: "subtitling", updated_at: 9 },
      0,
    );
    expect(next.items.r).toMatchObject({ progress: 55, status: "CAPTIONS", stage: "subtitling", updated_at: 9 });
    for (const id of ["done", "missing"]) {
      const only = applyHookEvent(base, { type: "progress", event: "JOB_PROGRESS", seq: 2, id, progress: 10, status: "RENDERING" }, 0);
      expect(only).toEqual({ ...base, seq: 2 });
    }
  });

  it("control sets the flags and keeps the budget when it has none", () => {
    const next = applyHookEvent(base, { type: "control", seq: 2, paused: true, concurrency: 4, has_settings: false }, 0);
    expect(next).toMatchObject({ paused: true, concurrency: 4, hasSettings: false, budget: BUDGET });
  });

  it("removed deletes the ids; an unknown type changes nothing", () => {
    expect(Object.keys(applyHookEvent(base, { type: "removed", event: "JOB_REMOVED", seq: 2, ids: ["done"] }, 0).items)).toEqual(["r"]);
    expect(applyHookEvent(base, { type: "mystery", seq: 2 }, 0)).toBe(base);
  });

  it("logs a start only for an item that was not running, and never progress", () => {
    const rendering = applyHookEvent(base, job(2, "JOB_STARTED", { id: "r", status: "RENDERING" }), 0);
    expect(rendering.log).toEqual([]);
    const queued = applyHookEvent(
      applyHookEvent(base, job(2, "JOB_QUEUED", { id: "q" }), 0),
      job(3, "JOB_STARTED", { id: "q", status: "DOWNLOADING" }),
      7,
    );
    expect(queued.log.map((e) => [e.kind, e.text, e.at])).toEqual([
      ["JOB_QUEUED", "Masuk antrean: Klip q", 0],
      ["JOB_STARTED", "Pemrosesan dimulai: Klip q", 7],
    ]);
    expect(applyHookEvent(base, job(2, "JOB_PROGRESS", { id: "r", status: "RENDERING" }), 0).log).toEqual([]);
  });

  it("keeps 200 log entries: the 201st pushes out the first", () => {
    let view = base;
    for (let seq = 2; seq <= 202; seq++) view = applyHookEvent(view, job(seq, "JOB_QUEUED", { id: `i${seq}` }), 0);
    expect(view.log).toHaveLength(200);
    expect(view.log[0]).toMatchObject({ id: 2, text: "Masuk antrean: Klip i3" });
    expect(view.logSeq).toBe(201);
  });

  it.each([
    ["JOB_QUEUED", { retry_count: 1 }, undefined, "Percobaan ulang dijadwalkan: Klip x"],
    ["JOB_STAGE_CHANGED", { stage: "subtitling" }, { stage: "cropping" }, "Klip x: Subtitle dimulai (setelah smart framing)"],
    ["JOB_STAGE_CHANGED", { stage: "saving" }, undefined, "Klip x: Menyimpan hasil dimulai"],
    ["JOB_COMPLETED", {}, undefined, "Klip siap: Klip x"],
    ["JOB_FAILED", { failed_stage: "rendering", error: "ffmpeg gagal" }, undefined, "Gagal: Klip x di tahap render — ffmpeg gagal"],
    ["JOB_CANCELLED", { output_name: "" }, undefined, "Dibatalkan: x"],
    ["JOB_WARNING", { ai_review: { message: "Hook lemah" }, message: "m" }, undefined, "Klip x: Hook lemah"],
    ["JOB_ACTIVITY", {}, undefined, "Klip x: JOB_ACTIVITY"],
  ] as const)("%s %j reads %s", (event, fields, previous, text) => {
    expect(logText(event, item("x", fields as Partial<HookQueueItem>), previous ? item("x", previous) : undefined)).toBe(text);
  });

  it("tells event listeners once per accepted change, so a repeated change raises one notification", () => {
    const store = new HookQueueStore(manualFetch().fetch);
    const heard = vi.fn();
    store.onEvent((event) => heard(event.event));
    store.apply(snapshot(1));
    const completed = job(2, "JOB_COMPLETED", { id: "a", status: "READY" });
    store.apply(completed);
    store.apply(completed);
    expect(heard.mock.calls).toEqual([[undefined], ["JOB_COMPLETED"]]);
  });
});

describe("derived views", () => {
  const view = applyHookEvent(
    INITIAL_VIEW,
    snapshot(1, [
      item("w2", { status: "QUEUED", created_at: 20, detected_at: 5, stream_id: "s1" }),
      item("w1", { status: "DETECTED", created_at: 10, detected_at: 5, stream_id: "s1" }),
      item("run", { status: "CUTTING", updated_at: 1, detected_at: 9, stream_id: "s2" }),
      item("ok", { status: "READY", updated_at: 50, detected_at: 1, stream_id: "s1" }),
      item("bad", { status: "FAILED", updated_at: 3, detected_at: 2 }),
      item("off", { status: "CANCELLED", updated_at: 4, detected_at: 3 }),
    ]),
    0,
  );

  it("orders the queue by group and the feed by detection time", () => {
    expect(hookQueueOrder(view).map((i) => i.id)).toEqual(["run", "w1", "w2", "bad", "off", "ok"]);
    expect(hookFeedOrder(view).map((i) => i.id)).toEqual(["run", "w2", "w1", "off", "bad", "ok"]);
  });

  it("counts every item or one stream's", () => {
    expect(hookCounts(view)).toEqual({ total: 6, queued: 2, active: 1, ready: 1, failed: 1, cancelled: 1 });
    expect(hookCounts(view, "s1")).toEqual({ total: 3, queued: 2, active: 0, ready: 1, failed: 0, cancelled: 0 });
  });
});

describe("following the host", () => {
  let host: FakeHost;
  afterEach(() => host?.uninstall());

  it("listens before it fetches the snapshot, and ignores every payload after it stops", async () => {
    host = installFakeHost({ answers: { multistream_hook_queue_snapshot: snapshot(3, [item("a")]) } });
    const store = new HookQueueStore();
    const stop = startHookQueueSync(store);
    await flush();
    await flush();
    expect(host.commandNames()).toEqual(["plugin:event|listen", "multistream_hook_queue_snapshot"]);
    expect(store.current()).toMatchObject({ ready: true, seq: 3 });
    host.emit("multistream-hook-queue", job(4, "JOB_STARTED", { id: "a", status: "DOWNLOADING" }));
    expect(store.current().seq).toBe(4);
    stop();
    host.emit("multistream-hook-queue", job(5, "JOB_COMPLETED", { id: "a", status: "READY" }));
    await flush();
    expect(store.current().seq).toBe(4);
    expect(host.listenedEvents()).toEqual([]);
  });
});
