// The party editors' arithmetic: reference stream and stream times, manual offsets within their
// buffer, sync points turned into offsets, main source and camera changes, boundaries and splits.
import { describe, expect, it } from "vitest";
import {
  applySyncPoints,
  endSegmentAt,
  opensInPartyMode,
  partyEditIdentity,
  PARTY_SPLIT_DONE,
  PARTY_SPLIT_OUTSIDE,
  referenceOffset,
  referenceStream,
  segmentCorrections,
  signed,
  splitPartyAt,
  streamTime,
  withCameraToggled,
  withMainSource,
  withManualOffset,
  withSyncAnchor,
  withSyncPoint,
  type EditedCandidate,
  type PartySegment,
} from "../../../editor/party/partyEdit";

const candidate = (extra: Partial<EditedCandidate> = {}): EditedCandidate => ({
  candidate_id: "c1",
  duration: 20,
  sources: [
    { stream_id: "a", path: "/a.mp4", base_offset: 100, offset_adjust_min: -2, offset_adjust_max: 0.3 },
    { stream_id: "b", path: "/b.mp4", base_offset: 40, offset_adjust_min: -1, offset_adjust_max: 1 },
    { stream_id: "c", path: "/c.mp4", base_offset: 0 },
  ],
  sync: { reference_stream: "b", generation: 2 },
  timeline: [
    { start: 0, end: 2, layout: "reaction_grid", source: "a", sources: ["a", "b"] },
    { start: 2, end: 6, layout: "pov_full", source: "b", sources: ["b"] },
  ],
  ...extra,
});

describe("reference and stream times", () => {
  it.each([
    ["the manual anchor when it is a source", { manual_sync_anchor: "c" }, "c"],
    ["else the automatic reference", { manual_sync_anchor: "zz" }, "b"],
    ["else the first source", { sync: { reference_stream: "gone" } }, "a"],
    ["none without sources", { sources: [] }, null],
  ] as const)("%s", (_name, extra, expected) => {
    expect(referenceStream(candidate(extra as Partial<EditedCandidate>))).toBe(expected);
  });

  it("adds the base and manual offsets to the clip time, never below 0", () => {
    const c = candidate({ manual_source_offsets: { b: -0.5 } });
    expect(streamTime(c, "b", 3)).toBe(42.5);
    expect(streamTime(c, "c", 2)).toBe(2);
    expect(streamTime({ ...c, manual_source_offsets: { c: -5 } }, "c", 1)).toBe(0);
    expect(referenceOffset(c)).toBe(39.5);
  });
});

describe("manual offsets and sync points", () => {
  it("clamps a nudge to the buffer and removes an offset back at 0", () => {
    let c = withManualOffset(candidate(), "a", 0.5);
    expect(c.manual_source_offsets).toEqual({ a: 0.3 });
    c = withManualOffset(c, "a", 0.3 - 0.3);
    expect(c.manual_source_offsets).toEqual({});
    expect(withManualOffset(candidate(), "c", 1).manual_source_offsets).toEqual({});
    expect(withManualOffset(candidate(), "b", -0.12345).manual_source_offsets).toEqual({ b: -0.123 });
  });

  it("turns the points into offsets from the anchor's point, within each buffer", () => {
    let c = withSyncPoint(candidate(), "b", "12.5"); // b is the automatic reference (anchor)
    c = withSyncPoint(c, "a", "12.0");
    expect(c.manual_source_offsets).toEqual({ a: -0.5 });
    c = withSyncPoint(c, "a", "15");
    expect(c.manual_source_offsets).toEqual({ a: 0.3 }); // 2.5 held by the buffer
    // Not a number is ignored; an empty field removes the point (the offset stays as it was).
    expect(withSyncPoint(c, "a", "x")).toBe(c);
    expect(withSyncPoint(c, "a", "").manual_sync_points).toEqual({ b: 12.5 });
    // A point past the clip's end is held to its duration.
    expect(withSyncPoint(c, "b", "99").manual_sync_points!.b).toBe(20);
  });

  it("choosing another anchor drops that stream's own offset and measures the others from it", () => {
    const c = withSyncAnchor(candidate({ manual_sync_points: { a: 10, b: 10.4 }, manual_source_offsets: { a: 0.2 } }), "a");
    expect(c.manual_sync_anchor).toBe("a");
    expect(c.manual_source_offsets).toEqual({ b: 0.4 });
    expect(applySyncPoints(candidate())).toEqual(candidate());
  });
});

describe("segment edits", () => {
  const gaming: PartySegment = {
    start: 0,
    end: 4,
    layout: "gaming_speaker",
    source: "a",
    sources: ["a", "b", "c"],
    game_source: "a",
    camera_sources: ["b", "c"],
    speaker_source: "b",
  };

  it.each([
    [
      "a gameplay layout makes it the game source, the rest cameras",
      gaming,
      "c",
      {
        source: "c",
        sources: ["c", "b"],
        game_source: "c",
        previous_game_source: "c",
        camera_sources: ["b"],
        audio: { primary: "b", secondary: ["b"] },
      },
    ],
    [
      "a reaction grid puts it first",
      { start: 0, end: 2, layout: "reaction_grid", source: "a", sources: ["a", "b"] },
      "c",
      { sources: ["c", "a", "b"], audio: { primary: "c", secondary: ["a", "b"] } },
    ],
    [
      "any other layout shows it alone",
      { start: 0, end: 2, layout: "pov_full", source: "a", sources: ["a"] },
      "b",
      { sources: ["b"], audio: { primary: "b", secondary: [] } },
    ],
  ])("main source: %s", (_name, segment, s, expected) => {
    expect(withMainSource(segment, s)).toMatchObject({ source: s, game_transition_seconds: 0, ...expected });
  });

  it("toggles cameras: never the game source, the speaker follows, a reaction grid keeps its source", () => {
    expect(withCameraToggled(gaming, "a")).toBe(gaming);
    expect(withCameraToggled(gaming, "b")).toMatchObject({
      sources: ["a", "c"],
      camera_sources: ["c"],
      speaker_source: "c",
      audio: { primary: "c", secondary: [] },
    });
    const grid: PartySegment = { start: 0, end: 2, layout: "reaction_grid", source: "a", sources: ["a"] };
    expect(withCameraToggled(grid, "a")).toMatchObject({ sources: ["a"], source: "a" });
    expect(withCameraToggled(grid, "c")).toMatchObject({ sources: ["a", "c"], audio: { primary: "a", secondary: ["c"] } });
  });

  it("splits only 0.5 s inside a segment and marks the part holding the time", () => {
    const c = candidate({
      timeline: [
        { start: 0, end: 2 },
        { start: 2, end: 6 },
      ],
    });
    expect(splitPartyAt(c, 2.4)).toEqual({ error: PARTY_SPLIT_OUTSIDE });
    const split = splitPartyAt(c, 3);
    if ("error" in split) throw new Error(split.error);
    expect(split.status).toBe(PARTY_SPLIT_DONE);
    expect(split.candidate.timeline!.map((s) => [s.start, s.end])).toEqual([
      [0, 2],
      [2, 3],
      [3, 6],
    ]);
    expect(split.candidate.manual_overrides).toEqual([2]);
  });

  it("moves a boundary within half a second of both segments' other ends", () => {
    const c = candidate();
    expect(endSegmentAt(c, 0, 9).timeline!.map((s) => [s.start, s.end])).toEqual([
      [0, 5.5],
      [5.5, 6],
    ]);
    expect(endSegmentAt(c, 0, 0.1).timeline![0]!.end).toBe(0.5);
    expect(endSegmentAt(c, 0, 1.23456).manual_overrides).toEqual([0, 1]);
    expect(endSegmentAt(c, 0, 1.23456, false).timeline![0]!.end).toBe(1.23456);
    expect(endSegmentAt(c, 1, 3)).toBe(c);
  });
});

describe("identity and opening", () => {
  it("compares timeline, offsets, anchor and points with empty defaults", () => {
    expect(partyEditIdentity(candidate())).toBe(
      partyEditIdentity(candidate({ manual_source_offsets: {}, manual_sync_points: {}, manual_sync_anchor: null })),
    );
    expect(partyEditIdentity(candidate())).not.toBe(partyEditIdentity(withManualOffset(candidate(), "b", 0.1)));
  });

  it("opens party mode only when every source has its file", () => {
    expect(opensInPartyMode(candidate())).toBe(true);
    const missing = candidate();
    missing.sources = [...missing.sources!, { stream_id: "d" }];
    expect(opensInPartyMode(missing)).toBe(false);
    expect([signed(0.3, 2), signed(-0.5, 2), signed(-0.0001, 3)]).toEqual(["+0.30", "-0.50", "+0.000"]);
  });
});

describe("corrections of a segment change", () => {
  it("records moved times, a changed look and a changed audio source, each with the candidate's identity", () => {
    const c = candidate({ party_id: "p1", title: "Boss", score: 0.7 });
    const before: PartySegment = { start: 0, end: 2, layout: "reaction_grid", source: "a", sources: ["a", "b"] };
    expect(segmentCorrections(c, before, { ...before }, 0)).toEqual([]);
    const records = segmentCorrections(c, before, { ...withMainSource(before, "b"), end: 1.5 }, 0);
    expect(records.map((r) => [r.type, r.algorithm_version])).toEqual([
      ["layout_region", "party-auto-director"],
      ["layout_region", "party-auto-director"],
      ["active_speaker", "party-smart-audio"],
    ]);
    expect(records[0]).toMatchObject({ range: { start: 0, end: 1.5 }, automatic: { start: 0, end: 2 }, confidence: 0.7 });
    expect(records[1]).toMatchObject({
      range: { start: 0, end: 2 },
      automatic: { sources: "a|b" },
      corrected: { source: "b", sources: "b|a" },
    });
    expect(records[2]).toMatchObject({ automatic: "a", corrected: "b" });
    expect(records[0]!.identity).toMatchObject({ job_id: "p1", job_label: "Boss", candidate_id: "c1", timeline_index: 0 });
    expect(records[0]!.identity.source_fingerprint).toMatch(/^[0-9a-f]+/);
  });
});
