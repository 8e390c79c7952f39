// The multi-stream results store against a scripted host: Quality Gate calls never overlap and
// run in the order asked, the merge form's checks and the merge's outcomes with the
// interrupted-merge record, the project re-render, removal, and the hook feed into the list.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { STORAGE_KEYS } from "../../common/storage";
import { recordedHostError } from "../recorded";
import { INITIAL_VIEW, type HookQueueItem, type HookQueueView } from "../../multistream/hookQueueRules";
import {
  checkMerge,
  rerenderPlan,
  FINISH_QUALITY_GATE,
  NAME_REQUIRED,
  PICK_TWO_TO_200,
  PROJECT_NEEDS_TWO,
  PROJECT_INVALID,
} from "../../multistream/results/mergePlan";
import { startResultsFeed, dashboardResultsEffect } from "../../multistream/results/resultsFeed";
import { ResultsStore } from "../../multistream/results/resultsStore";
import type { MergeProject, MultiStreamResult } from "../../multistream/results/resultRecords";
import type { QueueItem } from "../../common/queue/types";

const NOW = new Date("2026-12-14T20:00:00Z");
const checked = (status: "pass" | "review" | "failed" | "pending" = "pass") => ({ status, reasons: [] });
const rec = (id: string, fields: Partial<MultiStreamResult> = {}): MultiStreamResult => ({
  id,
  type: "highlight",
  title: `Klip ${id}`,
  path: `/v/${id}.mp4`,
  created_at: NOW.toISOString(),
  duration: 10,
  quality: checked(),
  ...fields,
});

interface Call {
  command: string;
  args: Record<string, unknown>;
  resolve(value: unknown): void;
  reject(reason: unknown): void;
}

/** A host whose answers the test gives by hand. */
function manualHost() {
  const calls: Call[] = [];
  let open = 0;
  let mostOpen = 0;
  const invoke = (command: string, args: Record<string, unknown> = {}) =>
    new Promise((resolve, reject) => {
      open += 1;
      mostOpen = Math.max(mostOpen, open);
      const done = (fn: (value: unknown) => void) => (value: unknown) => {
        open -= 1;
        fn(value);
      };
      calls.push({ command, args, resolve: done(resolve), reject: done(reject) });
    });
  return { calls, invoke, mostOpen: () => mostOpen };
}

const flush = async () => {
  for (let i = 0; i < 5; i++) await new Promise((resolve) => setTimeout(resolve, 0));
};

let uuids = 0;
function makeStore(invoke: (command: string, args?: Record<string, unknown>) => Promise<unknown>, list: MultiStreamResult[] = []) {
  window.localStorage.setItem(STORAGE_KEYS.multistreamResults, JSON.stringify(list));
  const store = new ResultsStore({ invoke, now: () => NOW, uuid: () => `u${++uuids}`, renderOutputDir: () => "" });
  const ui = { errors: [] as (string | null)[], notices: [] as string[], progress: [] as [number, string][] };
  store.bind({
    showError: (text) => ui.errors.push(text),
    showNotice: (text) => ui.notices.push(text),
    setMergeProgress: (progress, message) => ui.progress.push([progress, message]),
    settings: () => ({ render_quality: "720p" }),
  });
  return { store, ui };
}

beforeEach(() => {
  window.localStorage.clear();
  uuids = 0;
});
afterEach(() => vi.useRealTimers());

describe("Quality Gate queue", () => {
  it("runs one host assessment at a time, in the order asked, and drops a repeat while one runs", async () => {
    const host = manualHost();
    const { store } = makeStore(host.invoke, [rec("a", { score: 80 }), rec("b"), rec("c")]);
    for (const id of ["b", "a", "c", "b"]) store.runQualityGate(store.record(id)!);
    expect([...store.snapshot().checking]).toEqual(["b", "a", "c"]);
    expect(store.record("a")!.quality!.status).toBe("pending");
    await flush();
    expect(host.calls.map((call) => call.args.path)).toEqual(["/v/b.mp4"]);
    host.calls[0].resolve({ status: "pass", score: 90, reasons: [] });
    await flush();
    expect(host.calls.map((call) => call.args.path)).toEqual(["/v/b.mp4", "/v/a.mp4"]);
    expect(host.calls[1].args).toEqual({ path: "/v/a.mp4", score: 80 });
    host.calls[1].reject("ffprobe hilang");
    await flush();
    host.calls[2].resolve({ verdict: "review", score: 55, reasons: ["Suara pelan."] });
    await store.idle();
    expect(host.calls).toHaveLength(3);
    expect(host.mostOpen()).toBe(1);
    expect(store.snapshot().checking.size).toBe(0);
    expect(store.record("b")!.quality).toMatchObject({ status: "pass", score: 90 });
    expect(store.record("a")!.quality).toMatchObject({ status: "failed", reasons: ["Quality Gate gagal: ffprobe hilang"] });
    expect(store.record("c")!.quality).toMatchObject({ status: "review", score: 55 });
  });

  it("judges duplicates against the list as it is when the answer arrives", async () => {
    const host = manualHost();
    const { store } = makeStore(host.invoke, [rec("a", { moment_id: "m" })]);
    store.runQualityGate(store.record("a")!);
    await flush();
    store.addNew([rec("b", { moment_id: "m" })]); // arrives while "a" is checked
    host.calls[0].resolve({ status: "pass", score: 90, reasons: [] });
    await flush();
    host.calls[1].resolve({ status: "pass", score: 90, reasons: [] });
    await store.idle();
    expect(store.record("a")!.quality).toMatchObject({ status: "review", score: 70 });
    expect(store.record("b")!.quality).toMatchObject({
      status: "review",
      score: 70,
      reasons: ["Duplikat highlight terdeteksi pada katalog."],
    });
  });

  it("checks a record again when its file was replaced while the old file was checked", async () => {
    const host = manualHost();
    const { store } = makeStore(host.invoke, [rec("a")]);
    store.runQualityGate(store.record("a")!);
    await flush();
    // A trimmed publish puts a new file in while the old one is being checked.
    store.replaceFile("a", "/v/a-trim.mp4", 8);
    host.calls[0].resolve({ status: "failed", score: 10, reasons: ["Frame hitam."] });
    await flush();
    expect(store.record("a")!.quality!.status).toBe("pending");
    expect(host.calls.map((call) => call.args.path)).toEqual(["/v/a.mp4", "/v/a-trim.mp4"]);
    host.calls[1].resolve({ status: "pass", score: 90, reasons: [] });
    await store.idle();
    expect(store.record("a")!.quality).toMatchObject({ status: "pass", score: 90 });
    expect(store.snapshot().checking.size).toBe(0);
  });

  it("checks the halves of a split record without calling them duplicates", async () => {
    const host = manualHost();
    const { store } = makeStore(host.invoke, [rec("a", { moment_id: "m", source_path: "/s.ts", start: 0, end: 10 })]);
    store.split("a", 5);
    for (const record of store.snapshot().list) store.runQualityGate(record);
    for (let n = 0; n < 2; n++) {
      await flush();
      host.calls[n].resolve({ status: "pass", score: 90, reasons: [] });
    }
    await store.idle();
    expect(store.snapshot().list.map((record) => [record.id, record.quality?.status])).toEqual([
      ["a", "pass"],
      ["segment-u1", "pass"],
    ]);
  });
});

describe("merge form checks", () => {
  const list = [
    rec("A"),
    rec("B"),
    rec("C"),
    rec("P", { quality: checked("pending") }),
    rec("F", { quality: checked("failed") }),
    rec("N", { quality: undefined }),
  ];
  it.each<[string, string[], string, string[] | string]>([
    ["the list's order, not the selection's", ["C", "A", "B"], "Gabungan", ["A", "B", "C"]],
    ["a name is trimmed", ["A", "B"], "  Gabungan  ", ["A", "B"]],
    ["one clip", ["A"], "x", PICK_TWO_TO_200],
    ["a record no longer listed", ["A", "gone"], "x", PICK_TWO_TO_200],
    ["a pending check", ["A", "P"], "x", FINISH_QUALITY_GATE],
    ["a failed check", ["A", "F"], "x", FINISH_QUALITY_GATE],
    ["no check at all", ["A", "N"], "x", FINISH_QUALITY_GATE],
    ["an empty name", ["A", "B"], "   ", NAME_REQUIRED],
  ])("%s", (_name, ids, name, expected) => {
    const outcome = checkMerge(list, ids, name);
    if (typeof expected === "string") expect(outcome).toEqual({ error: expected });
    else expect("records" in outcome && outcome.records.map((record) => record.id)).toEqual(expected);
  });

  it("takes at most 200 clips", () => {
    const many = Array.from({ length: 201 }, (_, n) => rec(`r${n}`));
    expect(
      checkMerge(
        many,
        many.map((record) => record.id),
        "x",
      ),
    ).toEqual({ error: PICK_TWO_TO_200 });
    expect(
      "records" in
        checkMerge(
          many,
          many.slice(0, 200).map((record) => record.id),
          "x",
        ),
    ).toBe(true);
  });

  const project = (count: number): MergeProject => ({
    schema_version: 1,
    transition: "fade",
    audio_normalize: true,
    segments: Array.from({ length: count }, (_, n) => ({
      id: `s${n}`,
      title: `S${n}`,
      path: `/v/s${n}.mp4`,
      start: 0,
      end: 5,
      layout: "fit" as const,
      crop_zoom: 1,
      crop_pan_x: 0,
      crop_pan_y: 0,
      audio_gain_db: 0,
      transition: "cut" as const,
    })),
  });
  it.each<[string, Partial<MultiStreamResult>, number | string]>([
    ["an untrimmed project is sent whole", { project: project(3) }, 3],
    ["a trimmed project is cut to its kept span", { duration: 15, trim_start: 1, trim_end: 4.6, project: project(3) }, 2],
    ["trimmed to one source", { duration: 10, trim_end: 5.2, project: project(2) }, PROJECT_NEEDS_TWO],
    ["one segment", { project: project(1) }, PROJECT_INVALID],
    ["no project", {}, PROJECT_INVALID],
  ])("project re-render: %s", (_name, fields, expected) => {
    const plan = rerenderPlan(rec("m", { type: "merged", ...fields }));
    if (typeof expected === "string") expect(plan).toEqual({ error: expected });
    else expect("project" in plan && plan.project.segments.length).toBe(expected);
  });
});

describe("merging", () => {
  it("sends the clips in list order and puts the merged record in front", async () => {
    const host = manualHost();
    const { store, ui } = makeStore(host.invoke, [
      rec("A", { trim_start: 1, trim_end: 2, merge_layout: "fill", crop_zoom: 2 }),
      rec("B", { segment_transition: "fade" }),
    ]);
    store.toggleSelection("B");
    store.toggleSelection("A");
    store.setTransition("cut");
    const merge = store.mergeSelected();
    expect(store.snapshot()).toMatchObject({ merging: true, mergeJobId: "merge-u1" });
    expect(JSON.parse(window.localStorage.getItem(STORAGE_KEYS.multistreamMergeRecovery)!)).toMatchObject({
      result_ids: ["A", "B"],
      name: "Multi-Stream Merge",
    });
    const call = host.calls[0];
    expect(call.command).toBe("merge_multistream_clips");
    expect(call.args).toMatchObject({
      name: "Multi-Stream Merge",
      transition: "cut",
      audioNormalize: true,
      jobId: "merge-u1",
      options: { render_quality: "720p" },
    });
    expect(call.args).not.toHaveProperty("renderOutputDir");
    expect(call.args.clips).toEqual([
      {
        id: "A",
        title: "Klip A",
        path: "/v/A.mp4",
        start: 1,
        end: 8,
        layout: "fill",
        crop_zoom: 2,
        crop_pan_x: 0,
        crop_pan_y: 0,
        audio_gain_db: 0,
        transition: "cut",
      },
      {
        id: "B",
        title: "Klip B",
        path: "/v/B.mp4",
        start: 0,
        end: 10,
        layout: "fit",
        crop_zoom: 1,
        crop_pan_x: 0,
        crop_pan_y: 0,
        audio_gain_db: 0,
        transition: "fade",
      },
    ]);
    call.resolve({ type: "multistream_merge_completed", output_path: "/v/Multi-Stream/Merged Clips/x.mp4", duration: 16.5 });
    await merge;
    const merged = store.snapshot().list[0];
    expect(merged).toMatchObject({
      id: "merged-u2",
      type: "merged",
      title: "Multi-Stream Merge",
      path: "/v/Multi-Stream/Merged Clips/x.mp4",
      duration: 16.5,
      stream_title: "Multi-Stream Merge",
    });
    expect(merged.project).toMatchObject({ schema_version: 1, transition: "cut", audio_normalize: true, segments: { length: 2 } });
    expect(store.snapshot()).toMatchObject({ merging: false, mergeJobId: null, selection: [], recovery: null, previewId: "merged-u2" });
    expect(window.localStorage.getItem(STORAGE_KEYS.multistreamMergeRecovery)).toBe("null");
    expect(ui.progress.at(-1)).toEqual([100, "Merge selesai."]);
    expect(ui.notices).toEqual(["Hasil merge tersimpan: /v/Multi-Stream/Merged Clips/x.mp4"]);
    await flush();
    expect(host.calls[1]).toMatchObject({ command: "assess_multistream_clip", args: { path: "/v/Multi-Stream/Merged Clips/x.mp4" } });
  });

  it("keeps the interrupted merge after a cancellation and offers it again", async () => {
    const host = manualHost();
    const { store, ui } = makeStore(host.invoke, [rec("A"), rec("B")]);
    store.selectAll();
    const merge = store.mergeSelected();
    const cancel = store.cancelMerge();
    expect(host.calls[1]).toMatchObject({ command: "cancel_active_render", args: { jobId: "merge-u1", kind: "merge" } });
    host.calls[1].reject(recordedHostError("already_finished"));
    await cancel;
    host.calls[0].reject("Merge dibatalkan. Klip sumber tidak berubah.");
    await merge;
    expect(ui.errors).toEqual([null]);
    expect(ui.progress.at(-1)).toEqual([0, "Merge dibatalkan. Klip sumber tidak berubah."]);
    expect(store.snapshot().recovery).toMatchObject({ result_ids: ["A", "B"] });
    // A fresh store (a restart) still offers it.
    const { store: later } = makeStore(host.invoke, store.snapshot().list as MultiStreamResult[]);
    expect(later.snapshot().recovery?.result_ids).toEqual(["A", "B"]);
    // Removing one of its records forgets it.
    await later.remove("A");
    expect(later.snapshot().recovery).toBeNull();
    expect(window.localStorage.getItem(STORAGE_KEYS.multistreamMergeRecovery)).toBe("null");
  });

  it("shows a failure, keeps the recovery, and refuses a blocked selection before calling the host", async () => {
    const host = manualHost();
    const { store, ui } = makeStore(host.invoke, [rec("A"), rec("B"), rec("P", { quality: checked("pending") })]);
    store.selectAll();
    const merge = store.mergeSelected();
    host.calls[0].reject("Klip tidak ditemukan.");
    await merge;
    expect(ui.errors.at(-1)).toBe("Merge klip gagal: Klip tidak ditemukan.");
    expect(ui.progress.at(-1)).toEqual([0, "Merge gagal."]);
    expect(store.snapshot().recovery).not.toBeNull();
    await store.mergeSelected({ result_ids: ["A", "P"], name: "x", transition: "cut", audio_normalize: false, created_at: "" });
    expect(ui.errors.at(-1)).toBe(FINISH_QUALITY_GATE);
    expect(host.calls).toHaveLength(1);
  });

  it("re-renders a merged record in place, with its trims cleared", async () => {
    const host = manualHost();
    const segments = ["a", "b", "c"].map((id) => ({
      id,
      title: id,
      path: `/v/${id}.mp4`,
      start: 0,
      end: 5,
      layout: "fit" as const,
      crop_zoom: 1,
      crop_pan_x: 0,
      crop_pan_y: 0,
      audio_gain_db: 0,
      transition: "cut" as const,
    }));
    const merged = rec("merged-x", {
      type: "merged",
      duration: 15,
      trim_start: 5.5,
      project: { schema_version: 1, transition: "fade", audio_normalize: false, segments },
    });
    const { store, ui } = makeStore(host.invoke, [merged]);
    const run = store.rerenderProject(merged);
    expect(host.calls[0].args).toMatchObject({ name: "Klip merged-x", transition: "fade", audioNormalize: false });
    expect((host.calls[0].args.clips as unknown[]).length).toBe(2);
    host.calls[0].resolve({ path: "/v/again.mp4", duration: 9.5, title: "Lagi" });
    await run;
    expect(store.record("merged-x")).toMatchObject({
      path: "/v/again.mp4",
      duration: 9.5,
      title: "Lagi",
      trim_start: 0,
      trim_end: 0,
      quality: { status: "pending" },
    });
    expect(ui.progress.at(-1)).toEqual([100, "Render ulang project selesai."]);
  });
});

describe("feeding", () => {
  const readyItem = (id: string, updated: number, fields: Partial<HookQueueItem> = {}): HookQueueItem => ({
    id,
    status: "READY",
    output_name: `Highlight ${id}`,
    output_group: "Grup",
    output_path: `/v/out/${id}.mp4`,
    updated_at: updated,
    source_path: "/src/live.ts",
    metadata_path: "/v/out/metadata.json",
    clip: {
      clip: 2,
      duration: 30,
      start: 10,
      end: 40,
      score: 60,
      trending_potential_score: 75,
      text: "halo",
      moment_id: "",
      thumbnail_path: "/v/out/t.jpg",
    },
    ...fields,
  });
  it("turns READY hook items into checked records, history entries and a stored seen set", async () => {
    let current: HookQueueView = { ...INITIAL_VIEW, ready: true, items: {} };
    const listeners = new Set<() => void>();
    const hooks = {
      current: () => current,
      subscribe: (listener: () => void) => (listeners.add(listener), () => listeners.delete(listener)),
    };
    const host = { invoke: vi.fn(async () => ({ status: "pass", score: 80, reasons: [] })) };
    const { store } = makeStore(host.invoke);
    const history: unknown[] = [];
    const stop = startResultsFeed(hooks, store, (record) => history.push(record));
    current = {
      ...current,
      items: {
        a: readyItem("a", 2),
        b: readyItem("b", 1, { source_path: "/src/other.ts" }),
        q: { id: "q", status: "QUEUED", detected_at: 3 },
      },
    };
    for (const listener of listeners) listener();
    current = { ...current, items: { ...current.items } }; // the same READY items again
    for (const listener of listeners) listener();
    await store.idle();
    stop();
    expect(store.snapshot().list.map((record) => record.id)).toEqual(["hook-a", "hook-b"]);
    expect(store.snapshot().list[0]).toMatchObject({
      title: "Highlight a",
      stream_title: "Grup",
      duration: 30,
      score: 75,
      start: 10,
      end: 40,
      clip_index: 2,
      text: "halo",
      metadata_path: "/v/out/metadata.json",
      quality: { status: "pass" },
    });
    expect(store.snapshot().list[0]).not.toHaveProperty("moment_id");
    expect(store.snapshot().pending.map((record) => record.id)).toEqual(["pending-q"]);
    expect(JSON.parse(window.localStorage.getItem(STORAGE_KEYS.hookResultsSeen)!)).toEqual(["b", "a"]);
    expect(history).toMatchObject([
      { id: "hook-b", kind: "multistream", status: "completed", outputDir: "/v/out", thumbnail: "/v/out/t.jpg", source: "local" },
      { id: "hook-a" },
    ]);
    expect(host.invoke).toHaveBeenCalledTimes(2);
  });

  it("adds clips of finished streams and later their metadata path", () => {
    const host = { invoke: vi.fn(async () => ({ status: "pass", reasons: [] })) };
    const { store } = makeStore(host.invoke);
    const item = {
      id: "finished-live-1",
      label: "Stream",
      outputName: "Akhir",
      outputGroup: "Grup",
      options: { clip_count: 3 },
    } as unknown as QueueItem;
    dashboardResultsEffect(
      store,
      { action: "clipReady", itemId: item.id, data: { job_id: "job9", clip: 2, path: "/v/c2.mp4", duration: 20, score: 50 } },
      item,
      NOW,
    );
    dashboardResultsEffect(
      store,
      { action: "clipReady", itemId: "other", data: { job_id: "x", clip: 1, path: "/v/x.mp4" } },
      { ...item, id: "dash-1" },
      NOW,
    );
    dashboardResultsEffect(store, { action: "highlightMetadata", data: { jobId: "job9", metadataPath: "/v/m.json" } }, undefined, NOW);
    expect(store.snapshot().list).toMatchObject([
      { id: "highlight-job9-2", title: "Akhir · Clip 2", stream_title: "Grup", score: 50, clip_index: 2, metadata_path: "/v/m.json" },
    ]);
  });
});
