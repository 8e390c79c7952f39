// A highlight compilation's mapping: renumbering, the dirty identity, the sequence mode's segment
// edits at the playhead and the simple highlight editor's edits of the segment list.
import { describe, expect, it } from "vitest";
import {
  addAtPlayhead,
  compilationOutputSize,
  KEEP_ONE,
  mappingOf,
  moveSegment,
  NOTHING_LEFT,
  removeSegment,
  renumber,
  segmentIdentity,
  setBound,
  simpleAdd,
  simpleRemove,
  simpleSplit,
  simpleSwap,
  SIMPLE_BAD_BOUNDS,
  SIMPLE_KEEP_ONE,
  SIMPLE_TOO_SHORT,
  splitAtPlayhead,
  SPLIT_DONE,
  SPLIT_OUTSIDE,
  trimmedSegment,
  withSegments,
  type Segment,
} from "../../../editor/compilation/segments";
import { sequenceSubmission } from "../../../editor/compilation/sequence";

const seg = (source_start: number, source_end: number, extra: Partial<Segment> = {}): Segment => ({
  source_id: "a",
  source_path: "/v/a.mp4",
  source_start,
  source_end,
  ...extra,
});

describe("renumbering", () => {
  it("numbers from 0 and lays the output times end to end, a reversed segment counting 0 s", () => {
    const list = renumber([seg(10, 12.5), seg(3, 1), seg(40.1234, 41.2)]);
    expect(list.map((s) => [s.order, s.output_start, s.output_end])).toEqual([
      [0, 0, 2.5],
      [1, 2.5, 2.5],
      [2, 2.5, 3.577],
    ]);
  });

  it("keeps unknown members and the rest of the mapping when replacing the list", () => {
    const mapping = { segments: [seg(0, 1)], render: { aspect: "9:16" }, job: "x" };
    const next = withSegments(mapping, [seg(5, 7, { thumbnail_path: "/t.jpg" })]);
    expect(next).toMatchObject({ render: { aspect: "9:16" }, job: "x", segments: [{ thumbnail_path: "/t.jpg", order: 0, output_end: 2 }] });
  });

  it("compares segments by path and millisecond bounds only", () => {
    const a = renumber([seg(1.0001, 2), seg(3, 4)]);
    expect(segmentIdentity(a)).toBe(segmentIdentity([seg(1, 2.0004), seg(3, 4, { thumbnail_path: "x" })]));
    expect(segmentIdentity(a)).not.toBe(segmentIdentity([seg(3, 4), seg(1, 2)]));
  });

  it("finds the mapping only with a non-empty list and picks the output size from the render settings", () => {
    expect(mappingOf({ highlight_segments: { segments: [] } })).toBeNull();
    expect(mappingOf({})).toBeNull();
    const mapping = mappingOf({ highlight_segments: { segments: [seg(0, 2)], render: { shorts: true } } })!;
    expect(compilationOutputSize(mapping)).toEqual([1080, 1920]);
    expect(compilationOutputSize({ segments: [], render: { aspect: "16:9" } })).toEqual([1920, 1080]);
  });
});

describe("sequence mode", () => {
  it.each([
    ["0.4 s trim leaves the segment", 10, 10.4, null],
    ["a change under half a millisecond is none", 10.0004, 14, null],
    ["a non-finite edge is ignored", NaN, 14, null],
    ["a real change takes the range", 9, 13, [9, 13]],
  ])("%s", (_name, start, end, expected) => {
    const next = trimmedSegment(seg(10, 14), start as number, end as number);
    expect(next ? [next.source_start, next.source_end] : null).toEqual(expected);
  });

  it("splits only 0.5 s inside the active segment, at the millisecond, keeping the first half active", () => {
    expect(splitAtPlayhead([seg(2, 2.9)], 0, 2.45)).toEqual({ error: SPLIT_OUTSIDE });
    expect(splitAtPlayhead([seg(2, 6)], 0, 2.4)).toEqual({ error: SPLIT_OUTSIDE });
    const split = splitAtPlayhead([seg(0, 1), seg(2, 6)], 1, 3.00049);
    expect(split).toMatchObject({ active: 1, status: SPLIT_DONE });
    if ("error" in split) throw new Error("refused");
    expect(split.segments.map((s) => [s.source_start, s.source_end, s.output_start])).toEqual([
      [0, 1, 0],
      [2, 3, 1],
      [3, 6, 2],
    ]);
  });

  it.each([
    ["in the middle", 20, 60, [20, 25]],
    ["0.2 s before the end starts 0.5 s before it", 59.8, 60, [59.5, 60]],
    ["before 0", -3, 60, [0, 5]],
  ])("adds a segment %s, inserted after the active one and active", (_name, playhead, duration, range) => {
    const added = addAtPlayhead([seg(0, 4, { thumbnail_path: "/t.jpg" }), seg(8, 9)], 0, playhead, duration);
    if ("error" in added) throw new Error(added.error);
    expect(added.active).toBe(1);
    expect(added.segments).toHaveLength(3);
    expect(added.segments[1]).toMatchObject({ source_start: range[0], source_end: range[1], source_duration: duration, order: 1 });
    expect(added.segments[1]).not.toHaveProperty("thumbnail_path");
  });

  it("refuses to add when the source has less than 0.5 s", () => {
    expect(addAtPlayhead([seg(0, 0.3)], 0, 0, 0.3)).toEqual({ error: NOTHING_LEFT });
  });

  it("moves a segment (also by drag to a far position) keeping it active, and removes down to one", () => {
    const list = [seg(0, 1, { source_id: "a" }), seg(1, 2, { source_id: "b" }), seg(2, 3, { source_id: "c" })];
    const moved = moveSegment(list, 0, 2);
    if ("error" in moved) throw new Error("refused");
    expect(moved.segments.map((s) => s.source_id)).toEqual(["b", "c", "a"]);
    expect(moved.active).toBe(2);
    expect(moved.segments[2]).toMatchObject({ order: 2, output_start: 2 });
    const removed = removeSegment(list, 2);
    expect(removed).toMatchObject({ active: 1 });
    expect(removeSegment([seg(0, 1)], 0)).toEqual({ error: KEEP_ONE });
  });
});

describe("simple highlight editor", () => {
  const list = renumber([seg(10, 20, { source_duration: 60 }), seg(30, 40, { source_duration: 60 })]);

  it.each([
    ["end before start", 0, "source_end", 9, SIMPLE_BAD_BOUNDS],
    ["end equal to start", 0, "source_end", 10, SIMPLE_BAD_BOUNDS],
    ["past the source duration", 1, "source_end", 61, SIMPLE_BAD_BOUNDS],
    ["not a number", 0, "source_start", NaN, SIMPLE_BAD_BOUNDS],
  ] as const)("refuses a bound %s", (_name, index, field, value, error) => {
    expect(setBound(list, index, field, value)).toEqual({ error });
  });

  it("takes a sound bound and renumbers", () => {
    const next = setBound(list, 0, "source_end", 15) as Segment[];
    expect(next[1]).toMatchObject({ output_start: 5, output_end: 15 });
  });

  it("splits in the middle unless a half would be under 0.1 s", () => {
    expect(simpleSplit([seg(1, 1.15)], 0)).toEqual({ error: SIMPLE_TOO_SHORT });
    const split = simpleSplit([seg(1, 2.0005)], 0) as Segment[];
    expect(split.map((s) => [s.source_start, s.source_end])).toEqual([
      [1, 1.5],
      [1.5, 2.0005],
    ]);
  });

  it.each([
    ["at the source's end of 60 s", seg(50, 60, { source_duration: 60 }), [59.8, 60]],
    ["without a known duration: 5 s more", seg(50, 55), [55, 60]],
    ["with 2 s left", seg(50, 58, { source_duration: 60 }), [58, 60]],
  ])("adds after the last segment %s", (_name, last, range) => {
    const next = simpleAdd([seg(0, 2), last]) as Segment[];
    expect(next[2]).toMatchObject({ source_start: range[0], source_end: range[1], output_start: 0, order: 2 });
  });

  it("never starts an added segment before the source's start, and refuses removing the last segment", () => {
    expect((simpleAdd([seg(0, 0.1, { source_duration: 0.1 })]) as Segment[])[1]).toMatchObject({ source_start: 0, source_end: 0.1 });
    expect(simpleRemove([seg(0, 1)], 0)).toEqual({ error: SIMPLE_KEEP_ONE });
  });

  it("swaps neighbours and ignores a move past either end", () => {
    expect(simpleSwap(list, 1, -1).map((s) => [s.source_start, s.order])).toEqual([
      [30, 0],
      [10, 1],
    ]);
    expect(simpleSwap(list, 0, -1)).toEqual(list);
  });
});

describe("the sequence-mode submission", () => {
  it("sends the mapping with the renumbered list and music and intro only when set", () => {
    const mapping = { segments: [seg(0, 1)], render: { aspect: "9:16" }, job: "keep" };
    const music = {
      path: "/m.mp3",
      name: "m.mp3",
      volume: 0.25,
      offset: 0,
      trim_start: 0,
      duck: true,
      loop: true,
      fade_in: 1,
      fade_out: 1.5,
    };
    const sent = sequenceSubmission(mapping, { segments: [seg(5, 7), seg(1, 2)], backgroundMusic: music, intro: null });
    expect(sent.kind).toBe("highlight_sequence");
    expect(JSON.parse(sent.mapping)).toMatchObject({
      job: "keep",
      render: { aspect: "9:16" },
      segments: [
        { order: 0, output_end: 2 },
        { order: 1, output_start: 2, output_end: 3 },
      ],
    });
    expect(JSON.parse(sent.backgroundMusic!)).toEqual(music);
    expect(sent).not.toHaveProperty("intro");
  });
});
