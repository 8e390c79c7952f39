import { describe, expect, it } from "vitest";
import {
  applyUserFraming,
  centreToPan,
  clampFraming,
  cropRect,
  framingInEffect,
  interpolateKeyframes,
  moveKeyframe,
  normaliseKeyframes,
  panToCentre,
  recordMotionPoint,
  roundHalfEven,
  setKeyframe,
  startMotion,
  trackFrameAt,
} from "../../../editor/tools/framing/framingMath";
import type { CropKeyframe, FramingOp } from "../../../editor/tools/editTypes";

const kf = (
  time: number,
  center_x: number,
  easing: CropKeyframe["easing"] = "linear",
  extra: Partial<CropKeyframe> = {},
): CropKeyframe => ({
  id: `k${time}`,
  time,
  center_x,
  center_y: 0.5,
  scale: 1,
  aspect: 0.5625,
  easing,
  ...extra,
});

describe("pan mapping", () => {
  it.each([
    // base, pan, centre
    [0.3, 1, 1],
    [0.3, -0.5, 0.15],
    [0.3, 0, 0.3],
    [0.5, 0.5, 0.75],
    [0, -1, 0],
    [1, 1, 1],
    [0.4, 3, 1], // pan clamped to 1
  ])("base %s with pan %s gives centre %s", (base, pan, centre) => {
    expect(panToCentre(base, pan)).toBeCloseTo(centre, 9);
  });

  it.each([
    [0.3, 0.15, -0.5],
    [0.3, 1, 1],
    [0.5, 0.75, 0.5],
    [0, 0.5, 0.5],
    [1, 0.5, -0.5],
    [0, 0, 0],
    [1, 1, 0], // base 1: no room to the right, pan 0
  ])("inverse: base %s, centre %s gives pan %s", (base, centre, pan) => {
    expect(centreToPan(base, centre)).toBeCloseTo(pan, 9);
  });

  it("the inverse undoes the mapping across the range", () => {
    for (const base of [0.1, 0.37, 0.5, 0.82])
      for (const pan of [-1, -0.6, -0.05, 0, 0.25, 0.9, 1]) expect(centreToPan(base, panToCentre(base, pan))).toBeCloseTo(pan, 9);
  });
});

describe("crop rectangle", () => {
  it.each([
    [606.5, 606],
    [607.5, 608],
    [2.5, 2],
    [3.5, 4],
    [-0.5, 0],
    [1.4, 1],
    [1.6, 2],
  ])("round half to even: %s → %s", (value, rounded) => {
    expect(roundHalfEven(value)).toBe(rounded);
  });

  it.each([
    // W, H, cx, cy, aspect, scale → x, y, width, height
    { W: 1920, H: 1080, cx: 0.5, cy: 0.5, a: 9 / 16, s: 1, rect: { x: 656, y: 0, width: 608, height: 1080 } },
    { W: 1920, H: 1080, cx: 0.5, cy: 0.5, a: 9 / 16, s: 2, rect: { x: 808, y: 313, width: 304, height: 540 } },
    { W: 1920, H: 1080, cx: 0, cy: 0, a: 9 / 16, s: 1, rect: { x: 0, y: 0, width: 608, height: 1080 } },
    { W: 1920, H: 1080, cx: 1, cy: 1, a: 9 / 16, s: 2, rect: { x: 1616, y: 540, width: 304, height: 540 } },
    // a portrait source for a landscape output: width-bound
    { W: 1080, H: 1920, cx: 0.5, cy: 0.5, a: 16 / 9, s: 1, rect: { x: 0, y: 705, width: 1080, height: 608 } },
    // aspect and scale are clamped
    { W: 1920, H: 1080, cx: 0.5, cy: 0.5, a: 0.01, s: 5, rect: cropRect(1920, 1080, 0.5, 0.5, 0.2, 2) },
  ])("$W×$H at ($cx,$cy), aspect $a, scale $s", ({ W, H, cx, cy, a, s, rect }) => {
    expect(cropRect(W, H, cx, cy, a, s)).toEqual(rect);
  });

  it("keeps a centre where the crop stays inside the frame", () => {
    const framing = clampFraming({ center_x: 1, center_y: 0, scale: 3 }, 1920, 1080, 9 / 16);
    expect(framing.scale).toBe(2);
    expect(framing.center_x).toBeCloseTo(1 - 152 / 1920, 9);
    expect(framing.center_y).toBeCloseTo((540 * 0.42) / 1080, 9);
  });
});

describe("crop keyframes", () => {
  it("normalises: clamps, drops non-finite, rounds, sorts, removes near duplicates", () => {
    const list = normaliseKeyframes(
      [
        { id: "late", time: 99, center_x: 2, center_y: -1, scale: 5, aspect: 9, easing: "bounce" },
        { id: "a", time: 5.0001, center_x: 0.5, center_y: 0.5, scale: 0.5, aspect: 0.1, offset_x: 3, offset_y: -0.2 },
        { time: 5.0003, center_x: 0.4, center_y: 0.4, scale: 1, aspect: 0.5 },
        { id: "half", time: 6, center_x: 0.5, center_y: 0.5, scale: 1, aspect: 1, offset_x: 0.1 },
        { id: "bad", time: Number.NaN, center_x: 0.5, center_y: 0.5, scale: 1, aspect: 1 },
        { id: "text", time: "7", center_x: 0.5, center_y: 0.5, scale: 1, aspect: 1 },
        "junk",
      ],
      10,
    );
    expect(list.map((k) => [k.id, k.time])).toEqual([
      ["a", 5],
      ["half", 6],
      ["late", 10],
    ]);
    expect(list[0]).toMatchObject({ scale: 0.7, aspect: 0.2, offset_x: 1, offset_y: -0.2, easing: "smooth" });
    expect(list[1]).not.toHaveProperty("offset_x");
    expect(list[2]).toMatchObject({ center_x: 1, center_y: 0, scale: 2, aspect: 4, easing: "smooth" });
    expect(normaliseKeyframes([{ time: 1, center_x: 0.5, center_y: 0.5, scale: 1, aspect: 1 }], 10)[0]!.id).toBe("crop-1");
  });

  const list = [kf(2, 0.2, "linear"), kf(4, 0.6, "smooth"), kf(6, 0.8, "hold"), kf(8, 0.1)];
  it.each([
    [1.9, null],
    [2, 0.2],
    [3, 0.4], // linear halfway
    [4.5, 0.6 + 0.2 * (0.25 * 0.25 * (3 - 0.5))], // smooth: u = 0.25
    [5, 0.7], // smooth halfway is halfway
    [7.9, 0.8], // hold keeps its framing until the next
    [8, 0.1],
    [50, 0.1], // the last one holds
  ])("interpolated centre at %s is %s", (t, centre) => {
    const result = interpolateKeyframes(list, t);
    if (centre === null) expect(result).toBeNull();
    else expect(result!.center_x).toBeCloseTo(centre, 9);
  });

  it("interpolates offsets towards the later keyframe's, or keeps the earlier's", () => {
    const withOffsets = [kf(0, 0.5, "linear", { offset_x: 0, offset_y: 0.2 }), kf(2, 0.5, "linear", { offset_x: 0.4, offset_y: 0 })];
    expect(interpolateKeyframes(withOffsets, 1)).toMatchObject({ offset_x: 0.2, offset_y: 0.1 });
    const laterWithout = [kf(0, 0.5, "linear", { offset_x: 0.1, offset_y: 0.1 }), kf(2, 0.5)];
    expect(interpolateKeyframes(laterWithout, 1)).toMatchObject({ offset_x: 0.1, offset_y: 0.1 });
  });

  it("setting a keyframe replaces those within 0.04 s", () => {
    const next = setKeyframe(
      [kf(1, 0.5), kf(1.03, 0.5), kf(1.05, 0.5)],
      {
        id: "crop-9",
        time: 1.0004,
        framing: { center_x: 0.7, center_y: 0.4, scale: 1.5 },
        aspect: 0.5625,
        easing: "hold",
        tracked: [0.5, 0.5],
      },
      10,
    );
    expect(next.map((k) => k.id)).toEqual(["crop-9", "k1.05"]);
    expect(next[0]).toMatchObject({ time: 1, center_x: 0.7, scale: 1.5, easing: "hold" });
    expect(next[0]!.offset_x).toBeCloseTo(0.2, 9);
    expect(next[0]!.offset_y).toBeCloseTo(-0.1, 9);
  });

  it("framing in effect: manual preview, then keyframe, then whole-clip pans", () => {
    const inputs = { manual: null, keyframes: [kf(5, 0.9, "hold", { scale: 1.4 })], zoom: 1.2, panX: 0.5, panY: 0 };
    expect(framingInEffect(inputs, 2, [0.4, 0.5])).toEqual({ center_x: 0.7, center_y: 0.5, scale: 1.2 });
    expect(framingInEffect(inputs, 6, [0.4, 0.5])).toEqual({ center_x: 0.9, center_y: 0.5, scale: 1.4 });
    const offsets = { ...inputs, keyframes: [kf(5, 0.9, "hold", { offset_x: 0.1, offset_y: 0.7 })] };
    expect(framingInEffect(offsets, 6, [0.4, 0.5])).toMatchObject({ center_x: 0.5, center_y: 1 });
    const manual = { center_x: 0.1, center_y: 0.2, scale: 1.9 };
    expect(framingInEffect({ ...inputs, manual }, 6, [0.4, 0.5])).toBe(manual);
    expect(framingInEffect({ ...inputs, zoom: Number.NaN }, 1, [0.4, 0.5]).scale).toBe(1);
  });

  // A timeline drag: moved, re-sorted and rounded; never onto another keyframe; unknown id unchanged.
  const dragged = [kf(2, 0.2), kf(4, 0.6), kf(6, 0.8)];
  it.each([
    [
      "later, past a neighbour",
      "k2",
      5.12345,
      [
        ["k4", 4],
        ["k2", 5.123],
        ["k6", 6],
      ],
    ],
    [
      "onto a neighbour's time: stays",
      "k2",
      4.0002,
      [
        ["k2", 2],
        ["k4", 4],
        ["k6", 6],
      ],
    ],
    [
      "beyond the source: clamped",
      "k6",
      99,
      [
        ["k2", 2],
        ["k4", 4],
        ["k6", 10],
      ],
    ],
    [
      "before the start: clamped",
      "k4",
      -3,
      [
        ["k4", 0],
        ["k2", 2],
        ["k6", 6],
      ],
    ],
    [
      "unknown id",
      "nope",
      3,
      [
        ["k2", 2],
        ["k4", 4],
        ["k6", 6],
      ],
    ],
  ])("moving a keyframe %s", (_name, id, t, expected) => {
    const moved = moveKeyframe(dragged, id as string, t as number, 10);
    expect(moved.map((k) => [k.id, k.time])).toEqual(expected);
    expect(moved.find((k) => k.id === (id === "k4" ? "k2" : "k4"))).toEqual(id === "k4" ? kf(2, 0.2) : kf(4, 0.6));
  });
});

describe("motion recording", () => {
  const framing = { center_x: 0.5, center_y: 0.5, scale: 1 };
  it("skips still points closer than 0.08 s and records later ones", () => {
    let state = startMotion(1000);
    let keyframes: CropKeyframe[] = [];
    const times: number[] = [];
    for (const t of [1, 1.05, 1.1, 1.15]) {
      const step = recordMotionPoint(state, keyframes, { time: t, framing, tracked: [0.5, 0.5], aspect: 0.5625, smooth: true }, 10);
      if (!step) continue;
      state = step.state;
      keyframes = step.keyframes;
      times.push(t);
    }
    expect(times).toEqual([1, 1.1]);
    expect(keyframes.map((k) => k.id)).toEqual(["motion-1000-1000", "motion-1000-1100"]);
    expect(state.count).toBe(2);
  });

  it("smooths towards the new offset by 0.28", () => {
    const first = recordMotionPoint(startMotion(1), [], { time: 1, framing, tracked: [0.5, 0.5], aspect: 1, smooth: true }, 10)!;
    const second = recordMotionPoint(
      first.state,
      first.keyframes,
      { time: 1.02, framing: { ...framing, center_x: 0.6 }, tracked: [0.5, 0.5], aspect: 1, smooth: true },
      10,
    )!;
    expect(second.framing.center_x).toBeCloseTo(0.5 + 0.1 * 0.28, 9);
    const forced = recordMotionPoint(
      second.state,
      second.keyframes,
      { time: 1.03, framing, tracked: [0.5, 0.5], aspect: 1, smooth: false, force: true },
      10,
    );
    expect(forced).not.toBeNull();
  });
});

describe("framing track and panels", () => {
  const track = {
    version: 1,
    start: 10,
    end: 11,
    fps: 10,
    frames: Array.from({ length: 11 }, (_, i) => ({ tracked: [i / 10, 0.5] as [number, number] })),
  };
  it.each([
    [9.94, null],
    [9.96, 0],
    [10.26, 0.3],
    [11.04, 1],
    [11.06, null],
  ])("frame at %s", (t, tracked) => {
    const frame = trackFrameAt(track, t);
    if (tracked === null) expect(frame).toBeNull();
    else expect(frame!.tracked![0]).toBeCloseTo(tracked, 9);
  });

  const op = (extra: Partial<FramingOp>): FramingOp => ({
    k: "c",
    rect: [0, 0, 1080, 1920],
    out: [1080, 1920],
    src: [0, 0, 10, 10],
    dest: [5, 5, 10, 10],
    bg: true,
    ...extra,
  });
  it("applies the user framing only to crop panels that accept it", () => {
    const frame = {
      tracked: [0.5, 0.5] as [number, number],
      ops: [op({ base: [0.25, 0.5] }), op({ mok: false }), op({ k: "f" }), op({ lock: true })],
    };
    const user = { manual: null, keyframe: null, zoom: 2, panX: 0, panY: 0 };
    const [moved, fullFrame, other, locked] = applyUserFraming(frame, user, 1920, 1080);
    expect(moved).toMatchObject({ src: [328, 313, 304, 540], dest: [0, 0, 1080, 1920], manual: true, bg: false });
    expect(fullFrame).toBe(frame.ops[1]);
    expect(other).toBe(frame.ops[2]);
    expect(locked!.src).toEqual([808, 313, 304, 540]);
    // Neutral values leave every panel as the track has it.
    expect(applyUserFraming(frame, { ...user, zoom: 1.0004 }, 1920, 1080)).toEqual(frame.ops);
  });
});
