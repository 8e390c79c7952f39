// What the editor starts from when a clip's stored crop keyframes or identity corrections are
// malformed: from the host's context and from a draft alike, the lists reach the tools only in the
// form the tools keep them, and a context whose stored lists needed mending does not open dirty.
import { describe, expect, it } from "vitest";
import { normalizeContext } from "../../editor/edit/context";
import { isClipDirty } from "../../editor/edit/dirty";
import { initialClipValues, parseDraft } from "../../editor/edit/draft";

const KEYFRAME = { id: "k", time: 2, center_x: 0.5, center_y: 0.5, scale: 1, aspect: 0.5625, easing: "linear" };
const CORRECTION = { id: "c", start: 1, end: 3, layout: "source_full" };

describe("stored lists on editor load", () => {
  // name, stored keyframes, expected [id, time, centre x, scale, easing] of what the tools get
  it.each([
    ["not a list", "rusak", []],
    ["entries that are not records", [null, 7, "x", KEYFRAME], [["k", 2, 0.5, 1, "linear"]]],
    ["a centre given as text", [{ ...KEYFRAME, center_x: "0.4" }], []],
    ["a non-finite scale", [{ ...KEYFRAME, scale: null }], []],
    [
      "out of range: time beyond the source, centre and zoom",
      [{ ...KEYFRAME, time: 500, center_x: 3, scale: 9 }],
      [["k", 60, 1, 2, "linear"]],
    ],
    ["an unknown easing and no id", [{ ...KEYFRAME, id: undefined, easing: "bounce" }], [["crop-1", 2, 0.5, 1, "smooth"]]],
    [
      "unsorted, with a near duplicate",
      [{ ...KEYFRAME, id: "b", time: 9 }, KEYFRAME, { ...KEYFRAME, id: "dup", time: 2.0004 }],
      [
        ["k", 2, 0.5, 1, "linear"],
        ["b", 9, 0.5, 1, "linear"],
      ],
    ],
  ])("crop keyframes: %s", (_name, stored, expected) => {
    const context = normalizeContext({ start: 0, end: 10, source_duration: 60, crop_keyframes: stored });
    const draft = parseDraft(JSON.stringify({ start: 0, end: 10, cropKeyframes: Array.isArray(stored) ? stored : [] }));
    for (const values of [
      initialClipValues(context, null),
      initialClipValues(normalizeContext({ start: 0, end: 10, source_duration: 60 }), draft),
    ]) {
      expect(values.cropKeyframes.map((k) => [k.id, k.time, k.center_x, k.scale, k.easing])).toEqual(expected);
    }
  });

  // name, stored corrections, expected [id, start, end] of what the tools get
  it.each([
    ["not a list", { 0: CORRECTION }, []],
    [
      "times that are not numbers",
      [
        { ...CORRECTION, start: "1" },
        { ...CORRECTION, end: Number.NaN },
      ],
      [],
    ],
    ["shorter than 0.1 s", [{ ...CORRECTION, end: 1.05 }], []],
    ["nothing to correct", [{ id: "empty", start: 1, end: 3, layout: "wide" }], []],
    ["an action without a face", [{ id: "a", start: 1, end: 3, face_identity_action: "merge", face_identity_target: "2" }], []],
    ["past the source's end", [{ ...CORRECTION, start: 59, end: 90 }], [["c", 59, 60]]],
    ["no id", [{ ...CORRECTION, id: 5 }], [["correction-1", 1, 3]]],
    [
      "overlapping, unsorted",
      [{ ...CORRECTION, id: "late", start: 2.5, end: 4 }, CORRECTION, { ...CORRECTION, id: "next", start: 3, end: 4 }],
      [
        ["c", 1, 3],
        ["next", 3, 4],
      ],
    ],
  ])("corrections: %s", (_name, stored, expected) => {
    const context = normalizeContext({ start: 0, end: 10, source_duration: 60, automation_corrections: stored });
    const draft = parseDraft(JSON.stringify({ start: 0, end: 10, automationCorrections: Array.isArray(stored) ? stored : [] }));
    for (const values of [
      initialClipValues(context, null),
      initialClipValues(normalizeContext({ start: 0, end: 10, source_duration: 60 }), draft),
    ]) {
      expect(values.automationCorrections.map((c) => [c.id, c.start, c.end])).toEqual(expected);
    }
  });

  it("keeps at most 100 stored corrections and opens a mended context clean", () => {
    const many = Array.from({ length: 150 }, (_, i) => ({ id: `c${i}`, start: i * 0.2, end: i * 0.2 + 0.15, layout: "single_speaker" }));
    const context = normalizeContext({
      start: 0,
      end: 10,
      source_duration: 60,
      automation_corrections: many,
      crop_keyframes: [{ ...KEYFRAME, easing: "bounce" }, "junk"],
    });
    const values = initialClipValues(context, null);
    expect(values.automationCorrections).toHaveLength(100);
    expect(values.cropKeyframes).toEqual([{ ...KEYFRAME, easing: "smooth" }]);
    expect(isClipDirty(context, values)).toBe(false);
  });
});
