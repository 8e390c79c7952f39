// The multi-stream results catalogue: the duplicate rule (split halves are never each other's
// duplicate), the Quality Gate's verdict on a record, trims, splits with projects, the hook
// feed's seen set and its records, and the time text.
import { describe, expect, it } from "vitest";
import { INITIAL_VIEW, type HookQueueItem, type HookQueueView } from "../../multistream/hookQueueRules";
import { isDuplicateResult, judgedResult } from "../../multistream/results/qualityVerdict";
import {
  moveResult,
  selectAll,
  sliceProject,
  splitResult,
  toggleSelection,
  trimResult,
  withMergeSettings,
} from "../../multistream/results/resultEdits";
import { formatMinuteSeconds, DUPLICATE_REASON, type MergeProject, type MultiStreamResult } from "../../multistream/results/resultRecords";
import { collectHookResults, pendingHookResults } from "../../multistream/results/resultSources";
import { prependNew, restoreResults } from "../../multistream/results/storedResults";

const NOW = new Date("2026-12-14T20:00:00Z");
const rec = (id: string, fields: Partial<MultiStreamResult> = {}): MultiStreamResult => ({
  id,
  type: "highlight",
  title: `Klip ${id}`,
  path: `/v/${id}.mp4`,
  created_at: NOW.toISOString(),
  quality: { status: "pending", reasons: [] },
  ...fields,
});
const span = (id: string, start: number, end: number, fields: Partial<MultiStreamResult> = {}) =>
  rec(id, { source_path: "/src/live.ts", start, end, ...fields });

const view = (items: HookQueueItem[], ready = true): HookQueueView => ({
  ...INITIAL_VIEW,
  ready,
  items: Object.fromEntries(items.map((item) => [item.id, item])),
});
const readyItem = (id: string, updated: number, fields: Partial<HookQueueItem> = {}): HookQueueItem => ({
  id,
  status: "READY",
  output_name: `Highlight ${id}`,
  output_path: `/v/${id}.mp4`,
  updated_at: updated,
  ...fields,
});

describe("duplicate rule", () => {
  const split = splitResult(span("orig", 100, 130, { duration: 30, moment_id: "m1" }), 15, "half", NOW)!;
  it.each<[string, MultiStreamResult, MultiStreamResult[], boolean]>([
    ["same moment id", rec("b", { moment_id: "m1" }), [rec("a", { moment_id: "m1" })], true],
    ["empty moment ids never match", rec("b", { moment_id: "" }), [rec("a", { moment_id: "" })], false],
    ["10–20 and 13–25 overlap 7 s of 10 s", span("b", 13, 25), [span("a", 10, 20)], true],
    ["10–20 and 14–25 overlap 6 s of 10 s", span("b", 14, 25), [span("a", 10, 20)], false],
    ["other source", span("b", 13, 25, { source_path: "/src/other.ts" }), [span("a", 10, 20)], false],
    ["unknown end on one side", span("b", 13, 25), [rec("a", { source_path: "/src/live.ts", start: 10 })], false],
    ["itself only", span("a", 10, 20), [span("a", 10, 20)], false],
    ["the halves of one split record", split[1], split, false],
    ["a half against another record of its moment", split[1], [...split, rec("c", { moment_id: "m1" })], true],
  ])("%s", (_name, record, list, duplicate) => {
    expect(isDuplicateResult(record, list)).toBe(duplicate);
  });

  it("halves of a half still share the first origin", () => {
    const [first] = split;
    const again = splitResult({ ...first, duration: 30 }, 5, "quarter", NOW)!;
    expect(again.map((half) => half.split_origin)).toEqual(["orig", "orig"]);
    expect(isDuplicateResult(again[1], [...again, split[1]])).toBe(false);
  });
});

describe("Quality Gate verdict on a record", () => {
  it.each<[string, unknown, MultiStreamResult[], Partial<MultiStreamResult["quality"]>]>([
    ["a pass without reasons", { status: "pass", score: 88, reasons: [] }, [], { status: "pass", score: 88, reasons: [] }],
    [
      "any reason asks for review",
      { status: "pass", score: 70, reasons: ["Suara pelan."] },
      [],
      { status: "review", reasons: ["Suara pelan."] },
    ],
    ["the worker's verdict word", { verdict: "reject", score: 40, reasons: ["Terlalu pendek."] }, [], { status: "review", score: 40 }],
    [
      "a duplicate loses 20 points and is reviewed",
      { status: "pass", score: 90, reasons: [] },
      [rec("a", { moment_id: "m" })],
      { status: "review", score: 70, reasons: [DUPLICATE_REASON] },
    ],
    ["the penalty stops at 0", { status: "pass", score: 12, reasons: [] }, [rec("a", { moment_id: "m" })], { score: 0 }],
  ])("%s", (_name, answer, others, quality) => {
    const record = rec("b", { moment_id: "m" });
    const judged = judgedResult(record, answer, [...others, record], NOW);
    expect(judged.quality).toMatchObject({ ...quality, checked_at: NOW.toISOString() });
  });

  it("takes the answer's poster, else keeps its own", () => {
    expect(
      judgedResult(rec("a", { thumbnail_path: "/old.jpg" }), { status: "pass", thumbnail_path: "/new.jpg" }, [], NOW).thumbnail_path,
    ).toBe("/new.jpg");
    expect(judgedResult(rec("a", { thumbnail_path: "/old.jpg" }), { status: "pass" }, [], NOW).thumbnail_path).toBe("/old.jpg");
  });
});

describe("trims", () => {
  it.each<[string, Partial<MultiStreamResult>, "start" | "end", number, Partial<MultiStreamResult> | "unchanged"]>([
    ["30 s off each end of 60.2 s leaves too little", { duration: 60.2, trim_start: 30 }, "end", 30, "unchanged"],
    ["rounded to one decimal, the other kept", { duration: 60.2, trim_end: 2 }, "start", 1.26, { trim_start: 1.3, trim_end: 2 }],
    ["exactly 0.5 s left is allowed", { duration: 10, trim_start: 4.5 }, "end", 5, { trim_start: 4.5, trim_end: 5 }],
    ["negative", { duration: 10 }, "start", -1, "unchanged"],
    ["not finite", { duration: 10 }, "start", Number.NaN, "unchanged"],
    ["no duration", {}, "start", 1, "unchanged"],
  ])("%s", (_name, fields, field, seconds, expected) => {
    const record = rec("a", { ...fields, quality: { status: "pass", reasons: [] } });
    const trimmed = trimResult(record, field, seconds);
    if (expected === "unchanged") expect(trimmed).toBe(record);
    else expect(trimmed).toMatchObject({ ...expected, quality: { status: "pending" } });
  });
});

describe("splits", () => {
  it.each<[string, Partial<MultiStreamResult>, number, number | null]>([
    ["9.9 s of 10 s is too close to the end: the middle", { duration: 10 }, 9.9, 5],
    ["a point inside both margins, rounded", { duration: 10 }, 3.04, 3],
    ["the middle of the kept part", { duration: 20, trim_start: 4, trim_end: 6 }, Number.NaN, 9],
    ["a kept part shorter than 1.5 s", { duration: 10, trim_start: 4, trim_end: 4.6 }, 5, null],
    ["no duration", {}, 5, null],
  ])("%s", (_name, fields, at, point) => {
    const halves = splitResult(rec("a", { ...fields, metadata_path: "/m.json", clip_index: 2 }), at, "u1", NOW);
    if (point === null) return expect(halves).toBeNull();
    const [first, second] = halves!;
    expect(first).toMatchObject({ id: "a", title: "Klip a 1", trim_end: (fields.duration ?? 0) - point, quality: { status: "pending" } });
    expect(second).toMatchObject({ id: "segment-u1", title: "Klip a 2", trim_start: point, trim_end: fields.trim_end ?? 0 });
    for (const half of halves!) expect(half).not.toHaveProperty("metadata_path");
    for (const half of halves!) expect(half).not.toHaveProperty("clip_index");
  });

  const project = (lengths: number[]): MergeProject => ({
    schema_version: 1,
    transition: "cut",
    audio_normalize: true,
    segments: lengths.map((length, index) => ({
      id: `s${index}`,
      title: `S${index}`,
      path: `/v/s${index}.mp4`,
      start: 1,
      end: 1 + length,
      layout: "fit",
      crop_zoom: 1,
      crop_pan_x: 0,
      crop_pan_y: 0,
      audio_gain_db: 0,
      transition: "cut",
    })),
  });

  it.each<[string, number[], number, number, [number, number][] | null]>([
    [
      "a span across two sources",
      [4, 6],
      2,
      7,
      [
        [3, 5],
        [1, 4],
      ],
    ],
    ["a part under 0.5 s is dropped", [4, 6], 3.7, 8, [[1, 5]]],
    ["an empty span", [4, 6], 5, 5, null],
    ["a span past the end", [4], 4.2, 9, null],
  ])("project cut: %s", (_name, lengths, a, b, expected) => {
    const cut = sliceProject(project(lengths), a, b);
    expect(cut === null ? null : cut.segments.map((segment) => [segment.start, segment.end])).toEqual(expected);
  });

  it("refuses a project with a segment that ends before it starts", () => {
    const broken = project([4, 6]);
    broken.segments[1] = { ...broken.segments[1], end: 0.5 };
    expect(sliceProject(broken, 0, 3)).toBeNull();
  });

  it("cuts a merged record's project at the split point", () => {
    const [first, second] = splitResult(rec("m", { type: "merged", duration: 10, project: project([4, 6]) }), 5, "u", NOW)!;
    expect(first.project?.segments.map((segment) => [segment.start, segment.end])).toEqual([
      [1, 5],
      [1, 2],
    ]);
    expect(second.project?.segments.map((segment) => [segment.start, segment.end])).toEqual([[2, 7]]);
  });
});

describe("the hook feed", () => {
  it("keeps the last 500 ids of 510 READY items", () => {
    let seen: string[] = [];
    let key: string | null = null;
    for (let batch = 0; batch < 51; batch++) {
      const items = Array.from({ length: 10 }, (_, n) => readyItem(`i${batch * 10 + n}`, batch * 10 + n));
      const collected = collectHookResults(view(items), key, seen);
      expect(collected.items).toHaveLength(10);
      key = collected.key;
      seen = collected.seen!;
    }
    expect(seen).toHaveLength(500);
    expect(seen[0]).toBe("i10");
    expect(seen.at(-1)).toBe("i509");
  });

  it("adds one record for an item, even when a later snapshot repeats the READY items", () => {
    const first = collectHookResults(view([readyItem("a", 5)]), null, []);
    expect(first.items.map((item) => item.id)).toEqual(["a"]);
    // The same READY set again: nothing at all.
    expect(collectHookResults(view([readyItem("a", 6)]), first.key, first.seen)).toMatchObject({ seen: null, items: [] });
    // Another READY item joins: only it is new.
    const next = collectHookResults(view([readyItem("a", 6), readyItem("b", 7)]), first.key, first.seen);
    expect(next.items.map((item) => item.id)).toEqual(["b"]);
    // A lost seen set offers "a" again, and the list's id check keeps it single.
    const again = collectHookResults(view([readyItem("a", 6)]), null, "broken");
    const list = prependNew(
      [rec("hook-a")],
      again.items.map((item) => rec(`hook-${item.id}`)),
    );
    expect(list.map((record) => record.id)).toEqual(["hook-a"]);
  });

  it("takes new items oldest first, without a file skipped, and waits for a ready store", () => {
    const items = [
      readyItem("late", 9),
      readyItem("early", 1),
      readyItem("nofile", 3, { output_path: null }),
      { ...readyItem("busy", 2), status: "RENDERING" },
    ];
    expect(collectHookResults(view(items, false), null, [])).toMatchObject({ items: [], seen: null });
    expect(collectHookResults(view(items), null, []).items.map((item) => item.id)).toEqual(["early", "late"]);
  });

  it("shows unfinished items as derived records", () => {
    const items: HookQueueItem[] = [
      { id: "q", status: "QUEUED", detected_at: 4, output_name: "Q", hook_score: 77 },
      { id: "r", status: "RENDERING", detected_at: 3, progress: 40, stage: "rendering" },
      { id: "m", status: "CAPTIONS", detected_at: 2, message: "Menulis subtitle" },
      { id: "f", status: "FAILED", detected_at: 1 },
      { id: "c", status: "CANCELLED", detected_at: 5 },
      readyItem("done", 1),
    ];
    expect(pendingHookResults(view(items)).map((record) => [record.id, record.rendering?.stage ?? record.error, record.path])).toEqual([
      ["pending-q", "Menunggu giliran render", ""],
      ["pending-r", "Render", ""],
      ["pending-m", "Menulis subtitle", ""],
      ["pending-f", "Pemrosesan gagal.", ""],
    ]);
  });
});

describe("list rules", () => {
  it("reads only stored entries with an id and a path, at most 200", () => {
    const stored = [{ id: "a" }, { path: "/x" }, "junk", ...Array.from({ length: 205 }, (_, n) => rec(`r${n}`))];
    const restored = restoreResults(stored);
    expect(restored).toHaveLength(200);
    expect(restored[0].id).toBe("r0");
  });

  it("moves a record to its target's former index", () => {
    const list = ["a", "b", "c", "d"].map((id) => rec(id));
    expect(moveResult(list, "a", "c").map((record) => record.id)).toEqual(["b", "c", "a", "d"]);
    expect(moveResult(list, "d", "b").map((record) => record.id)).toEqual(["a", "d", "b", "c"]);
  });

  it("selects only checked records; all of them, or none when all are chosen", () => {
    const list = [
      rec("p", { quality: { status: "pass", reasons: [] } }),
      rec("r", { quality: { status: "review", reasons: [] } }),
      rec("f", { quality: { status: "failed", reasons: [] } }),
      rec("n"),
    ];
    expect(toggleSelection([], list[2])).toEqual([]);
    expect(toggleSelection(["p"], list[0])).toEqual([]);
    expect(selectAll(["p"], list)).toEqual(["p", "r"]);
    expect(selectAll(["r", "p"], list)).toEqual([]);
  });

  it("keeps merge settings within their bounds", () => {
    const record = withMergeSettings(rec("a", { merge_layout: "fill" }), { crop_zoom: 9, crop_pan_x: -4, audio_gain_db: 30 });
    expect(record).toMatchObject({
      merge_layout: "fill",
      crop_zoom: 3,
      crop_pan_x: -1,
      crop_pan_y: 0,
      audio_gain_db: 12,
      segment_transition: "cut",
    });
  });

  it.each([
    [65, "1:05"],
    [59.6, "1:00"],
    [0, "0:00"],
    [3599.5, "60:00"],
  ])("%s seconds show as %s", (seconds, shown) => {
    expect(formatMinuteSeconds(seconds)).toBe(shown);
  });
});
