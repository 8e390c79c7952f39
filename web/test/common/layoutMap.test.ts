// The layout-map kernel: the map check, the drawn-box rule, rounding, and the composition of a
// vertical frame from a 1920 x 1080 source.
import { describe, expect, it } from "vitest";
import { isValidLayoutMap, layoutMapPlan, normalizeDrawnBox, roundHalfEven, type Box, type LayoutMap } from "../../common/layoutMap";

const stack = (extra: Partial<LayoutMap> = {}): LayoutMap => ({
  version: 1,
  manual: true,
  mode: "stack",
  streamer: { box: [0.7, 0.05, 0.25, 0.3] },
  ...extra,
});

const tile = (box: Box = [0.1, 0.6, 0.2, 0.3]) => ({ box });
const OUT = { width: 1080, height: 1920 };
const pixels = (box: Box, w: number, h: number) => [box[0] * w, box[1] * h, box[2] * w, box[3] * h].map((n) => Math.round(n * 1000) / 1000);

describe("isValidLayoutMap", () => {
  it.each([
    ["a plain stack map", stack(), true],
    ["a box at the rounding edge", stack({ subtitle_box: [0.5, 0.5, 0.5, 0.50005] }), true],
    ["a box past the rounding edge", stack({ subtitle_box: [0.5, 0.5, 0.5, 0.5002] }), false],
    ["a box of zero width", stack({ donation_box: [0.1, 0.1, 0, 0.2] }), false],
    ["a box with a non-finite number", stack({ donation_box: [0.1, 0.1, Number.NaN, 0.2] as Box }), false],
    ["a box of three numbers", stack({ donation_box: [0.1, 0.1, 0.2] as unknown as Box }), false],
    ["stack without a streamer", { version: 1, manual: false, mode: "stack" }, false],
    ["gameplay only without a streamer", { version: 1, manual: false, mode: "gameplay_only" }, true],
    ["an unknown mode", stack({ mode: "grid" as never }), false],
    ["version 2", stack({ version: 2 as never }), false],
    ["32 guest tiles", stack({ guests: { tiles: Array.from({ length: 32 }, () => tile()) } }), true],
    ["33 guest tiles", stack({ guests: { tiles: Array.from({ length: 33 }, () => tile()) } }), false],
    [
      "256 donations",
      stack({ donations: Array.from({ length: 256 }, (_, i) => ({ start: i, end: i + 1, box: [0, 0, 0.1, 0.1] as Box })) }),
      true,
    ],
    [
      "257 donations",
      stack({ donations: Array.from({ length: 257 }, (_, i) => ({ start: i, end: i + 1, box: [0, 0, 0.1, 0.1] as Box })) }),
      false,
    ],
    ["a donation ending at its start", stack({ donations: [{ start: 3, end: 3, box: [0, 0, 0.1, 0.1] }] }), false],
    ["a donation before zero", stack({ donations: [{ start: -1, end: 3, box: [0, 0, 0.1, 0.1] }] }), false],
    ["not an object", [1, 2], false],
  ])("%s", (_name, map, valid) => {
    expect(isValidLayoutMap(map)).toBe(valid);
  });
});

describe("small rules", () => {
  it.each([
    [607.5, 608],
    [606.5, 606],
    [2.4, 2],
    [2.6, 3],
    [-0.5, 0],
  ])("roundHalfEven(%s) = %s", (value, rounded) => {
    expect(roundHalfEven(value)).toBe(rounded);
  });

  it.each([
    ["corners in any order", [0.5, 0.6, 0.1, 0.2], [0.1, 0.2, 0.4, 0.4]],
    ["clamped to the picture", [-0.2, 0.5, 0.3, 1.4], [0, 0.5, 0.3, 0.5]],
    ["rounded to four decimals", [0.123456, 0.1, 0.323456, 0.2], [0.1235, 0.1, 0.2, 0.1]],
    ["under 3 % wide", [0.1, 0.1, 0.12, 0.5], null],
    ["under 3 % high", [0.1, 0.1, 0.5, 0.129], null],
  ])("a drawn box: %s", (_name, [x1, y1, x2, y2], box) => {
    expect(normalizeDrawnBox(x1, y1, x2, y2)).toEqual(box);
  });
});

describe("layoutMapPlan", () => {
  it("stacks the camera over the whole gameplay in a 1080 x 1920 frame: bands of 656 around 608", () => {
    const plan = layoutMapPlan(stack({ manual: false }), OUT);
    expect(plan.map((e) => e.kind)).toEqual(["gameplay", "camera"]);
    expect(pixels(plan[0].destination, 1080, 1920)).toEqual([0, 656, 1080, 608]);
    expect(pixels(plan[0].source, 1920, 1080)).toEqual([0, 0, 1920, 1080]);
    expect(pixels(plan[1].destination, 1080, 1920)).toEqual([0, 0, 1080, 656]);
    // The automatic map crops the 480 x 324 camera box to the band's aspect around its centre.
    const [, sy, sw, sh] = pixels(plan[1].source, 1920, 1080);
    expect([sw, sh]).toEqual([480, 291]);
    expect(sy).toBe(roundHalfEven(54 + 162 - 291.6 / 2));
  });

  it("fits a drawn camera box whole into the band, centred", () => {
    const plan = layoutMapPlan(stack(), OUT);
    const [dx, dy, dw, dh] = pixels(plan[1].destination, 1080, 1920);
    expect(pixels(plan[1].source, 1920, 1080)).toEqual([1344, 54, 480, 324]);
    expect(dh).toBe(656);
    expect(dw).toBe(972);
    expect(dx).toBe(54);
    expect(dy).toBe(0);
  });

  it.each([
    [1, [[0, 1264, 1080, 656]]],
    [
      2,
      [
        [0, 1264, 540, 656],
        [540, 1264, 540, 656],
      ],
    ],
    [
      3,
      [
        [0, 1264, 540, 328],
        [540, 1264, 540, 328],
        [0, 1592, 1080, 328],
      ],
    ],
    [
      5,
      [
        [0, 1264, 360, 328],
        [360, 1264, 360, 328],
        [720, 1264, 360, 328],
        [0, 1592, 540, 328],
        [540, 1592, 540, 328],
      ],
    ],
  ])("%s guest tiles share the bottom band by rows", (count, cells) => {
    const plan = layoutMapPlan(stack({ manual: false, guests: { tiles: Array.from({ length: count }, () => tile()) } }), OUT);
    const guests = plan.filter((e) => e.kind === "guest");
    expect(guests.map((e) => pixels(e.destination, 1080, 1920))).toEqual(cells);
  });

  it("skips hidden guests and places a donation at the top band's edge when guests show", () => {
    const map = stack({ manual: false, guests: { tiles: [tile(), { ...tile(), hidden: true }] } });
    const plan = layoutMapPlan(map, OUT, undefined, [0.3, 0.3, 0.4, 0.1]);
    expect(plan.map((e) => e.kind)).toEqual(["gameplay", "camera", "guest", "donation"]);
    const [x, y, w, h] = pixels(plan[3].destination, 1080, 1920);
    expect(w).toBe(roundHalfEven(0.92 * 1080));
    expect(Math.round(y + h / 2)).toBe(656);
    expect(x).toBe(Math.floor((1080 - w) / 2));
  });

  it("a camera_full map shifts its crop to take in the subtitle instead of drawing it apart", () => {
    // Crop width 607.5 px centred on a face at 1200 px (left 896); the subtitle at 1450..1599 px
    // ends past it, and a crop from 992 holds both.
    const map: LayoutMap = {
      version: 1,
      manual: false,
      mode: "camera_full",
      streamer: { box: [0.55, 0.1, 0.15, 0.3], face: [0.6, 0.15, 0.05, 0.1] },
      subtitle_box: [1450 / 1920, 0.8, 149 / 1920, 0.1],
    };
    const plan = layoutMapPlan(map, OUT);
    expect(plan.map((e) => e.kind)).toEqual(["camera"]);
    const [left, , width] = pixels(plan[0].source, 1920, 1080);
    expect(left).toBe(992);
    expect(width).toBe(607);
  });

  it("a camera_full map draws the caption apart when subtitle and face cannot share the crop", () => {
    const map: LayoutMap = {
      version: 1,
      manual: false,
      mode: "camera_full",
      streamer: { box: [0, 0.1, 0.15, 0.3], face: [0.02, 0.15, 0.05, 0.1] },
      subtitle_box: [0.7, 0.8, 0.25, 0.1],
    };
    const plan = layoutMapPlan(map, OUT);
    expect(plan.map((e) => e.kind)).toEqual(["camera", "caption"]);
    expect(pixels(plan[1].destination, 1080, 1920)).toEqual([0, 1536, 1080, 192]);
  });
});
