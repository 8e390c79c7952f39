// Party mode's arithmetic: the split and "Akhiri di playhead" at the playhead's clip time, the
// segment that follows the playhead, stream times on the reference stream, the camera tiles'
// re-seek thresholds, the draft laid over the candidate, and the layout preview's drawing.
import { describe, expect, it } from "vitest";
import {
  clipTimeAt,
  endSegmentAt,
  partyClipRecord,
  PARTY_SPLIT_OUTSIDE,
  selectedSegmentIndex,
  splitPartyAt,
  streamTime,
  withPartyDraft,
  type EditedCandidate,
} from "../../../editor/party/partyEdit";
import { tileSeekTarget } from "../../../editor/party/useCameraTiles";
import { coverCrop, drawPartyPreview, PREVIEW_CAPTION } from "../../../editor/party/partyPreview";
import { syncLine } from "../../../editor/party/PartySyncTool";
import { partyLoadError, POV_GONE } from "../../../editor/party/usePartyState";

// Stream b is the reference; its clip time 0 is 40 s into its file.
const candidate = (extra: Partial<EditedCandidate> = {}): EditedCandidate => ({
  candidate_id: "c1",
  duration: 8,
  sources: [
    { stream_id: "a", path: "/a.mp4", base_offset: 100 },
    { stream_id: "b", path: "/b.mp4", base_offset: 40 },
  ],
  sync: { reference_stream: "b" },
  timeline: [
    { start: 0, end: 2, layout: "pov_full", source: "a", sources: ["a"] },
    { start: 2, end: 6, layout: "pov_full", source: "b", sources: ["b"] },
    { start: 6, end: 8, layout: "pov_full", source: "a", sources: ["a"] },
  ],
  ...extra,
});
const spans = (c: EditedCandidate) => c.timeline!.map((s) => [s.start, s.end]);

describe("splitting at the playhead", () => {
  it.each([
    ["0.4 s after the start is too close", 2.4, null],
    ["0.4 s before the end is too close", 5.6, null],
    ["exactly 0.5 s inside splits", 2.5, [2, 2.5]],
    ["a second inside splits there", 3.0, [2, 3]],
    ["the time is rounded to milliseconds", 3.00049, [2, 3]],
    ["past the clip's end the last segment is asked, and its edge refuses", 8.2, null],
  ] as const)("%s", (_name, t, first) => {
    const result = splitPartyAt(candidate(), t);
    if (first === null) return expect(result).toEqual({ error: PARTY_SPLIT_OUTSIDE });
    if ("error" in result) throw new Error(result.error);
    expect(spans(result.candidate).slice(1, 3)).toEqual([first, [first[1], 6]]);
    expect(result.candidate.timeline).toHaveLength(4);
  });
});

describe("Akhiri di playhead", () => {
  it.each([
    ["inside the next segment", 0, 4.2, [4.2, 4.2]],
    ["held 0.5 s after the segment's start", 0, 0.2, [0.5, 0.5]],
    ["held 0.5 s before the next segment's end", 0, 7, [5.5, 5.5]],
    ["rounded to milliseconds", 1, 6.12345, [6.123, 6.123]],
  ] as const)("%s", (_name, i, t, [end, nextStart]) => {
    const moved = endSegmentAt(candidate(), i, t);
    expect(moved.timeline![i]!.end).toBe(end);
    expect(moved.timeline![i + 1]!.start).toBe(nextStart);
    expect(moved.manual_overrides).toEqual([i, i + 1]);
  });

  it("leaves the last segment as it is", () => {
    const c = candidate();
    expect(endSegmentAt(c, 2, 7)).toBe(c);
  });
});

describe("the playhead on the reference stream", () => {
  it.each([
    ["at the clip's start", 40, 0],
    ["inside the first segment", 41.9, 0],
    ["a boundary belongs to the next segment", 42, 1],
    ["inside the last segment", 47.5, 2],
    ["before the clip: the last segment", 39, 2],
    ["after the clip: the last segment", 60, 2],
  ] as const)("%s", (_name, playhead, index) => {
    expect(selectedSegmentIndex(candidate(), playhead)).toBe(index);
  });

  it("lands on a segment's start from an offset that decimals cannot hold exactly", () => {
    const c = candidate({
      sources: [{ stream_id: "b", path: "/b.mp4", base_offset: 40.1 }],
      timeline: [
        { start: 0, end: 2.3 },
        { start: 2.3, end: 8 },
      ],
    });
    expect(40.1 + 2.3 - 40.1).not.toBe(2.3);
    expect(selectedSegmentIndex(c, 40.1 + 2.3)).toBe(1);
  });

  it("moves with the reference stream's manual offset", () => {
    const c = candidate({ manual_source_offsets: { b: 0.5 }, sources: [...candidate().sources!] });
    c.sources![1] = { ...c.sources![1]!, offset_adjust_min: -1, offset_adjust_max: 1 };
    expect(clipTimeAt(c, 42)).toBeCloseTo(1.5);
    expect(selectedSegmentIndex(c, 42)).toBe(0);
    // Each tile's target: its own base offset and manual offset at the same clip time.
    expect(streamTime(c, "a", clipTimeAt(c, 42))).toBeCloseTo(101.5);
    expect(streamTime(c, "b", clipTimeAt(c, 42))).toBeCloseTo(42);
  });
});

describe("camera tile re-seeks", () => {
  it.each([
    ["playing, 0.29 s off: left alone", 10.29, true, null],
    ["playing, 0.31 s off: seeked", 10.31, true, 10],
    ["playing, behind by 0.5 s: seeked", 9.5, true, 10],
    ["paused, 0.03 s off: left alone", 10.03, false, null],
    ["paused, 0.05 s off: seeked", 9.95, false, 10],
  ] as const)("%s", (_name, tileTime, playing, expected) => {
    expect(tileSeekTarget(tileTime, 10, playing)).toBe(expected);
  });
});

describe("the party-edit draft and the clip record", () => {
  const edited = {
    candidate_id: "c1",
    timeline: [{ start: 0, end: 8 }],
    manual_source_offsets: { a: 0.2 },
    manual_sync_anchor: "a",
    manual_sync_points: { a: 1 },
    manual_overrides: [0],
    title: "Other",
    duration: 99,
  };

  it("takes the edit's members of a draft of this candidate, nothing else", () => {
    const c = withPartyDraft(candidate({ title: "Boss" }), edited);
    expect(c).toMatchObject({
      title: "Boss",
      duration: 8,
      timeline: [{ start: 0, end: 8 }],
      manual_source_offsets: { a: 0.2 },
      manual_sync_anchor: "a",
      manual_overrides: [0],
    });
    expect(withPartyDraft(candidate(), { ...edited, candidate_id: "c2" })).toEqual(candidate());
    expect(withPartyDraft(candidate(), [edited])).toEqual(candidate());
    expect(withPartyDraft(candidate(), { candidate_id: "c1", timeline: "x", manual_sync_anchor: 3 })).toEqual(candidate());
  });

  it("makes the workspace's clip record from the candidate", () => {
    expect(partyClipRecord(candidate({ clip_index: 3, title: "Boss", path: "/out.mp4" }))).toEqual({
      clip: 3,
      total_clips: 1,
      stage: "completed",
      progress: 100,
      message: "",
      path: "/out.mp4",
      duration: 8,
      job_id: "party-c1",
      job_label: "Boss",
    });
  });

  it("says a missing file is the cleaned-up POV file", () => {
    expect(partyLoadError("File sumber tidak ditemukan: /b.mp4")).toBe(POV_GONE);
    expect(partyLoadError("Worker gagal")).toBe("Worker gagal");
  });
});

describe("the sync tool's line", () => {
  it.each([
    [
      "known offset and room",
      { sync_confidence: 0.874, sync_offset: -0.25, offset_adjust_min: -2, offset_adjust_max: 1.25 },
      "Sync otomatis 87% · -0.250s · rentang -2.0 s/d +1.3 dtk",
    ],
    ["no room", { sync_confidence: 1 }, "Sync otomatis 100% · buffer tidak cukup untuk digeser"],
  ] as const)("%s", (_name, source, line) => {
    expect(syncLine(source)).toBe(line);
  });
});

describe("the layout preview", () => {
  it.each([
    [
      "a wide picture in a tall box is cut at the sides",
      1920,
      1080,
      { width: 540, height: 960 },
      { x: 656.25, y: 0, width: 607.5, height: 1080 },
    ],
    [
      "a tall picture in a wide box is cut at the top and bottom",
      1080,
      1920,
      { width: 540, height: 344 },
      { x: 0, y: 616, width: 1080, height: 688 },
    ],
  ] as const)("cover fit: %s", (_name, w, h, box, crop) => {
    const got = coverCrop(w, h, box);
    for (const key of ["x", "y", "width", "height"] as const) expect(got[key]).toBeCloseTo(crop[key], 1);
  });

  it("frames a bordered tile in white, fills a tile without a frame, and captions the estimate", () => {
    const calls: string[] = [];
    let fill = "";
    const ctx = {
      set fillStyle(value: string) {
        fill = value;
      },
      set font(_v: string) {},
      set textBaseline(_v: string) {},
      fillRect: (x: number, y: number, w: number, h: number) =>
        calls.push(`rect ${fill} ${[x, y, w, h].map((n) => Math.round(n)).join(",")}`),
      drawImage: (_v: unknown, ...r: number[]) =>
        calls.push(
          `image ${r
            .slice(4)
            .map((n) => Math.round(n))
            .join(",")}`,
        ),
      fillText: (text: string, x: number) => calls.push(`text ${fill} ${text} ${x}`),
    } as unknown as CanvasRenderingContext2D;
    const video = { videoWidth: 1920, videoHeight: 1080, readyState: 4 };
    const segment = { start: 0, end: 2, layout: "reaction_pip", source: "a", sources: ["a", "b"] };
    const drawn = drawPartyPreview(ctx, segment, ["a", "b"], (id) => (id === "a" ? video : null));
    expect(drawn).toBe(1);
    expect(calls).toEqual([
      "rect #000 0,0,540,960",
      "image 0,0,540,960",
      "rect #fff 309,647,220,302", // the PiP's white frame, 2 px wider on each side
      "rect #111 311,649,216,298",
      "rect rgba(0, 0, 0, 0.55) 8,934,150,18",
      `text #d9ff57 ${PREVIEW_CAPTION} 14`,
    ]);
  });
});
